// The facility's key numbering and the keyboard's key symbols, in one table.
#include "shell/facilities/shortcuts/key_codes.h"

#include <xkbcommon/xkbcommon.h>

#include <array>

namespace shell::shortcuts {
namespace {

// The facility numbers keys in the order of the UI Events key codes; each entry is the key
// symbol of that code. Codes without an entry have no key symbol here.
struct KeyName {
  uint8_t code;
  uint32_t symbol;
};
constexpr KeyName kKeySymbols[] = {
    {0, XKB_KEY_grave},       {1, XKB_KEY_backslash},
    {2, XKB_KEY_bracketleft}, {3, XKB_KEY_bracketright},
    {4, XKB_KEY_comma},       {5, XKB_KEY_0},
    {6, XKB_KEY_1},           {7, XKB_KEY_2},
    {8, XKB_KEY_3},           {9, XKB_KEY_4},
    {10, XKB_KEY_5},          {11, XKB_KEY_6},
    {12, XKB_KEY_7},          {13, XKB_KEY_8},
    {14, XKB_KEY_9},          {15, XKB_KEY_equal},
    {19, XKB_KEY_a},          {20, XKB_KEY_b},
    {21, XKB_KEY_c},          {22, XKB_KEY_d},
    {23, XKB_KEY_e},          {24, XKB_KEY_f},
    {25, XKB_KEY_g},          {26, XKB_KEY_h},
    {27, XKB_KEY_i},          {28, XKB_KEY_j},
    {29, XKB_KEY_k},          {30, XKB_KEY_l},
    {31, XKB_KEY_m},          {32, XKB_KEY_n},
    {33, XKB_KEY_o},          {34, XKB_KEY_p},
    {35, XKB_KEY_q},          {36, XKB_KEY_r},
    {37, XKB_KEY_s},          {38, XKB_KEY_t},
    {39, XKB_KEY_u},          {40, XKB_KEY_v},
    {41, XKB_KEY_w},          {42, XKB_KEY_x},
    {43, XKB_KEY_y},          {44, XKB_KEY_z},
    {45, XKB_KEY_minus},      {46, XKB_KEY_period},
    {47, XKB_KEY_apostrophe}, {48, XKB_KEY_semicolon},
    {49, XKB_KEY_slash},      {52, XKB_KEY_BackSpace},
    {54, XKB_KEY_Menu},       {57, XKB_KEY_Return},
    {62, XKB_KEY_space},      {63, XKB_KEY_Tab},
    {72, XKB_KEY_Delete},     {73, XKB_KEY_End},
    {74, XKB_KEY_Help},       {75, XKB_KEY_Home},
    {76, XKB_KEY_Insert},     {77, XKB_KEY_Page_Down},
    {78, XKB_KEY_Page_Up},    {79, XKB_KEY_Down},
    {80, XKB_KEY_Left},       {81, XKB_KEY_Right},
    {82, XKB_KEY_Up},         {114, XKB_KEY_Escape},
    {160, XKB_KEY_F1},        {161, XKB_KEY_F2},
    {162, XKB_KEY_F3},        {163, XKB_KEY_F4},
    {164, XKB_KEY_F5},        {165, XKB_KEY_F6},
    {166, XKB_KEY_F7},        {167, XKB_KEY_F8},
    {168, XKB_KEY_F9},        {169, XKB_KEY_F10},
    {170, XKB_KEY_F11},       {171, XKB_KEY_F12},
};

constexpr uint32_t symbol_of(uint8_t code) {
  for (const KeyName& name : kKeySymbols)
    if (name.code == code) return name.symbol;
  return 0;
}
static_assert(symbol_of(keys::kArrowLeft) == XKB_KEY_Left &&
              symbol_of(keys::kArrowRight) == XKB_KEY_Right &&
              symbol_of(keys::kEscape) == XKB_KEY_Escape && symbol_of(keys::kF11) == XKB_KEY_F11);

constexpr bool codes_ascend() {
  for (size_t i = 1; i < std::size(kKeySymbols); ++i)
    if (kKeySymbols[i - 1].code >= kKeySymbols[i].code) return false;
  return true;
}
static_assert(codes_ascend(), "one entry a code, in order");

struct ModifierName {
  uint32_t bit;
  const char* trigger;
  const char* text;
};
// In the order in which people and the XDG trigger format write them.
constexpr std::array<ModifierName, 4> kModifierNames = {{
    {modifiers::kControl, "CTRL", "Ctrl"},
    {modifiers::kAlt, "ALT", "Alt"},
    {modifiers::kShift, "SHIFT", "Shift"},
    {modifiers::kSuper, "LOGO", "Super"},
}};

std::string joined(const HotKey& key, bool for_trigger) {
  std::string out;
  const uint32_t held = held_modifiers(key.modifiers);
  for (const ModifierName& name : kModifierNames)
    if (held & name.bit) (out += for_trigger ? name.trigger : name.text) += '+';
  const uint32_t symbol = keysym_of(key.key);
  char buffer[64] = {};
  if (symbol == 0 || xkb_keysym_get_name(symbol, buffer, sizeof buffer) <= 0)
    return out + "key " + std::to_string(key.key);
  return out + buffer;
}

}  // namespace

uint32_t keysym_of(uint8_t key) { return symbol_of(key); }

std::optional<uint8_t> key_of_keysym(uint32_t keysym) {
  const uint32_t lower = xkb_keysym_to_lower(keysym);
  for (const KeyName& name : kKeySymbols)
    if (name.symbol == keysym || name.symbol == lower) return name.code;
  return std::nullopt;
}

uint32_t held_modifiers(uint32_t mods) {
  uint32_t held = mods & (modifiers::kAlt | modifiers::kControl | modifiers::kShift);
  if (mods & (modifiers::kMeta | modifiers::kSuper)) held |= modifiers::kSuper;
  return held;
}

std::string trigger_of(const HotKey& key) { return joined(key, true); }
std::string key_text(const HotKey& key) { return joined(key, false); }

}  // namespace shell::shortcuts
