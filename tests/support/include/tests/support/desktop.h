// What tests of the running program need of the desktop: private folders for the program,
// and windows found and read through xdotool and xprop.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace test_support {

// The environment that gives the program private XDG folders (and TMPDIR) under `dir`, so
// that runs share no instance lock, web data or work folder.
std::map<std::string, std::string> program_env(const TempDir& dir);

// A command's output (standard output and error together), within the bound.
std::string run_output(std::vector<std::string> argv, std::chrono::milliseconds bound = kPatience);

// Ids of the windows whose name matches the regular expression, in xdotool's order.
std::vector<std::string> windows_named(const std::string& pattern, bool visible_only = false);
// The first of them, or "" when there is none.
std::string window_named(const std::string& pattern, bool visible_only = false);
// Waits until a window matches; its id, or "" when none came within the bound.
std::string wait_for_window(const std::string& pattern,
                            std::chrono::milliseconds bound = kPatience);
// One property of a window as xprop prints it.
std::string window_property(const std::string& window, const std::string& name);

// Where a window is on the screen and how large, as xdotool reads it.
struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<WindowGeometry> window_geometry(const std::string& window);

// Whether the window manager's state of the window says it is minimised.
bool minimized(const std::string& window);
// Asks the window manager to minimise the window until its state says it is: a request
// that comes before the window manager has taken the window on is lost, so it is repeated.
bool minimize(const std::string& window, std::chrono::milliseconds bound = kPatience);

// Opens the tray menu of the icon whose window is named `icon` (its tooltip) with a right
// click, once the tray host has embedded the icon, and chooses the menu's n-th item (1 = top)
// with the keyboard; the pointer then leaves the icon. False when no icon or menu came.
bool choose_tray_menu_item(const std::string& icon, int n,
                           std::chrono::milliseconds bound = std::chrono::seconds(60));

size_t count_of(const std::string& text, const std::string& part);

}  // namespace test_support
