// What tests of the running program need of a Wayland session (scripts/with-wayland.sh): its
// windows as the compositor sees them, keys typed through the compositor, activation tokens.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace test_support {

struct WaylandWindow {
  std::string title;
  std::string app_id;
  bool focused = false;
  bool full_screen = false;
  bool minimized = false;
};

// The session's toplevel windows: from sway's tree (SWAYSOCK), or from a KWin script.
std::vector<WaylandWindow> wayland_windows();
// The first of them with exactly this title.
std::optional<WaylandWindow> wayland_window(const std::string& title);

// A keyboard on the session's seat for as long as the value lives: a compositor without one
// (sway headless) gives no window the keyboard focus, and the first keys of a keyboard that
// comes later can be lost.
std::unique_ptr<Process> plug_in_keyboard();
// Types keys through the compositor's input (tests/support/wl_input.cpp names them); false
// when the tool failed.
bool type_keys(const std::vector<std::string>& keys);
// A new activation token of the session, as a launcher hands one to a program it starts.
std::string activation_token();

// KWin only: runs a script in KWin and gives what it print()s.
std::string kwin_script(const std::string& javascript);

}  // namespace test_support
