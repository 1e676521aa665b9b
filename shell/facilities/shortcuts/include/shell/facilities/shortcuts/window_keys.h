// What a key pressed in one of the program's windows does: the browser keys that the web
// engine of other platforms gives every page, and the shortcuts that act there because the
// desktop holds them nowhere else.
#pragma once

#include <cstdint>
#include <span>

#include "shell/shortcut.h"

namespace shell::shortcuts {

struct WindowKeyAction {
  enum class Kind { none, reload, back, shortcut };
  Kind kind = Kind::none;
  HotKey shortcut;  // set for Kind::shortcut
  friend bool operator==(const WindowKeyAction&, const WindowKeyAction&) = default;
};

// `key` in the facility's numbering and `mods` in its modifier bits, as held with the press;
// `shortcuts` are the shortcuts that act in the program's windows. A shortcut comes first;
// then F5 and Ctrl+R reload the page and Alt+Left goes back one page.
WindowKeyAction decide_window_key(uint8_t key, uint32_t mods, std::span<const HotKey> shortcuts);

}  // namespace shell::shortcuts
