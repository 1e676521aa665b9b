// The decision on a key pressed in one of the program's windows.
#include "shell/facilities/shortcuts/window_keys.h"

#include "shell/facilities/shortcuts/key_codes.h"

namespace shell::shortcuts {
namespace {

constexpr uint8_t kF5 = 164;
constexpr uint8_t kR = 36;

}  // namespace

WindowKeyAction decide_window_key(uint8_t key, uint32_t mods, std::span<const HotKey> shortcuts) {
  using Kind = WindowKeyAction::Kind;
  const uint32_t held = held_modifiers(mods);
  for (const HotKey& shortcut : shortcuts)
    if (shortcut.key == key && held_modifiers(shortcut.modifiers) == held)
      return {Kind::shortcut, shortcut};
  if ((key == kF5 && held == 0) || (key == kR && held == modifiers::kControl))
    return {Kind::reload, {}};
  if (key == keys::kArrowLeft && held == modifiers::kAlt) return {Kind::back, {}};
  return {};
}

}  // namespace shell::shortcuts
