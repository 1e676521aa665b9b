// The facility's key numbering beside the keyboard's key symbols (the xkb and X11 numbers),
// and a shortcut written as desktops write triggers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/shortcut.h"

namespace shell::shortcuts {

// The key symbol of a facility key code, or 0 where the keyboard has none.
uint32_t keysym_of(uint8_t key);
// The facility key code of a key symbol; a letter counts the same in either case.
std::optional<uint8_t> key_of_keysym(uint32_t keysym);

// The modifiers a desktop can tell apart: Alt, Control, Shift, and Meta or Super as one
// key; the other bits are dropped, as every system facility does.
uint32_t held_modifiers(uint32_t modifiers);

// The shortcut as the XDG shortcut trigger format writes it ("F11", "ALT+Right").
std::string trigger_of(const HotKey& key);
// The same for people to read ("Alt+Right").
std::string key_text(const HotKey& key);

}  // namespace shell::shortcuts
