// A test tool for Wayland sessions: types keys through the compositor's own input, as a
// keyboard would, and hands out an activation token, as a launcher would.
//   wl_input keys KEY...   each KEY pressed and let go in turn; "alt+Right" holds Alt meanwhile,
//                          "F11@1500" holds F11 down for 1500 ms (the client repeats it)
//   wl_input token         prints a new XDG activation token
//   wl_input keyboard      plugs a keyboard in and keeps it until its input ends: a seat without
//                          one (sway headless) gives no window the keyboard focus
// Keys go through the virtual keyboard of wlroots compositors (sway) with the standard keymap
// (evdev, us) or through KWin's fake input; the key names are the keymap's key symbols.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The interfaces that the tool speaks, as their protocols describe them: the virtual keyboard
// (wlroots' virtual-keyboard-unstable-v1), KWin's fake input and XDG activation. Argument
// types matter only for objects, which the tail of the table gives.
extern const wl_interface kKeyboardInterface;
extern const wl_interface kTokenInterface;
const wl_interface* kTypes[] = {nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                &wl_seat_interface,
                                &kKeyboardInterface,
                                &kTokenInterface,
                                &wl_surface_interface};
const wl_message kManagerRequests[] = {{"create_virtual_keyboard", "on", kTypes + 4}};
const wl_interface kManagerInterface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, kManagerRequests, 0, nullptr};
const wl_message kKeyboardRequests[] = {{"keymap", "uhu", kTypes},
                                        {"key", "uuu", kTypes},
                                        {"modifiers", "uuuu", kTypes},
                                        {"destroy", "", kTypes}};
const wl_interface kKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                         kKeyboardRequests,         0, nullptr};
const wl_message kFakeRequests[] = {
    {"authenticate", "ss", kTypes}, {"pointer_motion", "ff", kTypes},
    {"button", "uu", kTypes},       {"axis", "uf", kTypes},
    {"touch_down", "2uff", kTypes}, {"touch_motion", "2uff", kTypes},
    {"touch_up", "2u", kTypes},     {"touch_cancel", "2", kTypes},
    {"touch_frame", "2", kTypes},   {"pointer_motion_absolute", "3ff", kTypes},
    {"keyboard_key", "4uu", kTypes}};
const wl_interface kFakeInterface = {"org_kde_kwin_fake_input", 4, 11, kFakeRequests, 0, nullptr};
const wl_message kActivationRequests[] = {{"destroy", "", kTypes},
                                          {"get_activation_token", "n", kTypes + 6},
                                          {"activate", "so", kTypes + 7}};
const wl_interface kActivationInterface = {"xdg_activation_v1", 1, 3,
                                           kActivationRequests, 0, nullptr};
const wl_message kTokenRequests[] = {{"set_serial", "uo", kTypes + 3},
                                     {"set_app_id", "s", kTypes},
                                     {"set_surface", "o", kTypes + 7},
                                     {"commit", "", kTypes},
                                     {"destroy", "", kTypes}};
const wl_message kTokenEvents[] = {{"done", "s", kTypes}};
const wl_interface kTokenInterface = {
    "xdg_activation_token_v1", 1, 5, kTokenRequests, 1, kTokenEvents};

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* keyboards = nullptr;
  wl_proxy* fake = nullptr;
  wl_proxy* activation = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
  auto* g = static_cast<Globals*>(data);
  auto bind = [&](const wl_interface* iface, uint32_t v) {
    return static_cast<wl_proxy*>(wl_registry_bind(registry, name, iface, v));
  };
  const std::string_view which = interface;
  if (which == "wl_seat" && !g->seat)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (which == kManagerInterface.name)
    g->keyboards = bind(&kManagerInterface, 1);
  else if (which == kFakeInterface.name && version >= 4)
    g->fake = bind(&kFakeInterface, 4);
  else if (which == kActivationInterface.name)
    g->activation = bind(&kActivationInterface, 1);
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

uint32_t now_ms() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The evdev code of the key that gives `name` in the standard keymap, or -1.
int evdev_code(xkb_keymap* keymap, const std::string& name) {
  const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
  if (wanted == XKB_KEY_NoSymbol) return -1;
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
       ++code) {
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
    for (int i = 0; i < n; ++i)
      if (syms[i] == wanted) return int(code) - 8;  // xkb numbers keys 8 above evdev
  }
  return -1;
}

int type_keys(wl_display* display, Globals& g, const std::vector<std::string>& keys, bool keep) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return std::fprintf(stderr, "wl_input: no standard keymap\n"), 2;
  wl_proxy* keyboard = nullptr;
  if (g.keyboards && g.seat) {
    keyboard = wl_proxy_marshal_constructor(g.keyboards, 0, &kKeyboardInterface, g.seat, nullptr);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != ssize_t(size))
      return std::fprintf(stderr, "wl_input: cannot hand the keymap over\n"), 2;
    wl_proxy_marshal(keyboard, 0, uint32_t(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1), fd, uint32_t(size));
    close(fd);
    std::free(text);
  } else if (g.fake) {
    wl_proxy_marshal(g.fake, 0, "wl_input", "tests");
  } else {
    return std::fprintf(stderr, "wl_input: the compositor offers no keyboard to drive\n"), 3;
  }
  wl_display_roundtrip(display);
  if (keep) {
    char rest[64];
    while (read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
    return 0;
  }
  // A virtual keyboard says which modifiers its keys hold; KWin works that out itself.
  xkb_state* held = xkb_state_new(keymap);
  auto send = [&](int code, bool down) {
    const uint32_t state = down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
    if (keyboard) {
      wl_proxy_marshal(keyboard, 1, now_ms(), uint32_t(code), state);
      xkb_state_update_key(held, xkb_keycode_t(code + 8), down ? XKB_KEY_DOWN : XKB_KEY_UP);
      wl_proxy_marshal(keyboard, 2, xkb_state_serialize_mods(held, XKB_STATE_MODS_DEPRESSED),
                       xkb_state_serialize_mods(held, XKB_STATE_MODS_LATCHED),
                       xkb_state_serialize_mods(held, XKB_STATE_MODS_LOCKED),
                       xkb_state_serialize_layout(held, XKB_STATE_LAYOUT_EFFECTIVE));
    } else {
      wl_proxy_marshal(g.fake, 10, uint32_t(code), state);
    }
    wl_display_roundtrip(display);
    usleep(20000);
  };
  // The first key of a new keyboard can reach a client before the keymap does: a lone Shift
  // goes first, which no program acts on.
  const int shift = evdev_code(keymap, "Shift_L");
  send(shift, true);
  send(shift, false);
  for (std::string combination : keys) {
    int hold_ms = 0;
    if (size_t at = combination.find('@'); at != std::string::npos) {
      hold_ms = std::atoi(combination.c_str() + at + 1);
      combination.resize(at);
    }
    std::vector<int> codes;
    size_t start = 0;
    for (size_t plus; (plus = combination.find('+', start)) != std::string::npos;
         start = plus + 1) {
      std::string modifier = combination.substr(start, plus - start);
      codes.push_back(evdev_code(keymap, modifier == "alt"     ? "Alt_L"
                                         : modifier == "ctrl"  ? "Control_L"
                                         : modifier == "shift" ? "Shift_L"
                                                               : modifier));
    }
    codes.push_back(evdev_code(keymap, combination.substr(start)));
    for (int code : codes)
      if (code < 0) return std::fprintf(stderr, "wl_input: no key %s\n", combination.c_str()), 2;
    for (int code : codes) send(code, true);
    if (hold_ms > 0) usleep(useconds_t(hold_ms) * 1000);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) send(*it, false);
  }
  // The compositor hands the last keys on before the keyboard goes.
  wl_display_roundtrip(display);
  usleep(100000);
  xkb_state_unref(held);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return 0;
}

int print_token(wl_display* display, Globals& g) {
  if (!g.activation) return std::fprintf(stderr, "wl_input: no XDG activation here\n"), 3;
  wl_proxy* token = wl_proxy_marshal_constructor(g.activation, 1, &kTokenInterface, nullptr);
  std::string text;
  static const struct {
    void (*done)(void*, wl_proxy*, const char*);
  } listener = {
      [](void* data, wl_proxy*, const char* value) { *static_cast<std::string*>(data) = value; }};
  wl_proxy_add_listener(
      token,
      reinterpret_cast<void (**)(void)>(const_cast<void*>(static_cast<const void*>(&listener))),
      &text);
  wl_proxy_marshal(token, 3);
  while (text.empty() && wl_display_dispatch(display) >= 0) {
  }
  if (text.empty()) return std::fprintf(stderr, "wl_input: no token came\n"), 2;
  std::printf("%s\n", text.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command != "keys" && command != "token" && command != "keyboard")
    return std::fprintf(stderr, "usage: wl_input keys KEY... | token | keyboard\n"), 2;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::fprintf(stderr, "wl_input: no Wayland display\n"), 2;
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  const int status = command == "token" ? print_token(display, globals)
                                        : type_keys(display, globals,
                                                    std::vector<std::string>(argv + 2, argv + argc),
                                                    command == "keyboard");
  wl_display_disconnect(display);
  return status;
}
