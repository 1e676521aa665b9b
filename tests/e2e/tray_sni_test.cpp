// The built program's tray icon as a StatusNotifierItem in a real host: xfce4-panel's status
// tray on a virtual display, driven with xdotool; the panel draws the icon and the menu.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break its declarations.
// clang-format off
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"
// clang-format on

namespace {

using namespace std::chrono_literals;
using test_support::Process;
using test_support::run_output;

constexpr auto kBound = test_support::kPatience;

void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto done = test_support::run_to_end(args, 20s);
  ASSERT_EQ(done.code, 0) << done.output;
}

std::string watcher_call(const std::string& method, std::vector<std::string> args) {
  std::vector<std::string> argv = {"gdbus",
                                   "call",
                                   "--session",
                                   "--dest",
                                   "org.kde.StatusNotifierWatcher",
                                   "--object-path",
                                   "/StatusNotifierWatcher",
                                   "--method",
                                   method};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_output(argv);
}

// The bus names of the items that the panel's watcher holds.
std::vector<std::string> registered_items() {
  const std::string out =
      watcher_call("org.freedesktop.DBus.Properties.Get",
                   {"org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
  std::vector<std::string> names;
  const std::regex item("'([^'/]+)(/[^']*)?'");
  for (std::sregex_iterator it(out.begin(), out.end(), item), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

bool watcher_present() {
  return run_output({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                     "--object-path", "/org/freedesktop/DBus", "--method",
                     "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher"})
             .find("true") != std::string::npos;
}

// The visible windows of a window type among those a search finds.
std::vector<std::string> windows_of_type(std::vector<std::string> search, const std::string& type) {
  std::vector<std::string> found;
  search.insert(search.begin(), {"xdotool", "search", "--onlyvisible"});
  std::istringstream ids(run_output(search));
  for (std::string id; ids >> id;)
    if (test_support::window_property(id, "_NET_WM_WINDOW_TYPE").find(type) != std::string::npos)
      found.push_back(id);
  return found;
}

// The menu that the panel draws for the item: a pop-up menu at the top of the window tree (from
// the process of the panel's plugin); the program shows no menu of its own here.
bool host_menu_open() {
  return !windows_of_type({"--maxdepth", "1", "--name", ""}, "_NET_WM_WINDOW_TYPE_POPUP_MENU")
              .empty();
}

// Where the panel draws the icon: the only thing in its tray, so the box of the pixels that
// differ from its background (rows of one colour, its border, left out).
std::optional<std::pair<int, int>> drawn_icon_centre() {
  const auto docks = windows_of_type({"--class", "xfce4-panel"}, "_NET_WM_WINDOW_TYPE_DOCK");
  if (docks.empty()) return std::nullopt;
  const auto panel = test_support::window_geometry(docks.front());
  if (!panel || panel->width < 8 || panel->height < 8) return std::nullopt;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  XImage* image = XGetImage(display, DefaultRootWindow(display), panel->x, panel->y,
                            unsigned(panel->width), unsigned(panel->height), AllPlanes, ZPixmap);
  std::optional<std::pair<int, int>> centre;
  if (image != nullptr) {
    const unsigned long background = XGetPixel(image, panel->width - 2, panel->height / 2);
    int left = panel->width, top = panel->height, right = -1, bottom = -1;
    for (int y = 0; y < panel->height; ++y) {
      bool uniform = true;
      for (int x = 1; x < panel->width && uniform; ++x)
        uniform = XGetPixel(image, x, y) == XGetPixel(image, 0, y);
      if (uniform) continue;
      for (int x = 0; x < panel->width; ++x) {
        if (XGetPixel(image, x, y) == background) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    // An icon is at least a few pixels wide.
    if (right - left >= 4 && bottom - top >= 4)
      centre = {panel->x + (left + right) / 2, panel->y + (top + bottom) / 2};
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return centre;
}

class SniTray : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(watcher_present())
        << "no StatusNotifierWatcher: run under with-display.sh --sni-tray";
    portal_ = std::make_unique<Process>(std::vector<std::string>{
        "python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
    ASSERT_TRUE(portal_->wait_for_output("on http://localhost:8001", test_support::kPatience))
        << portal_->output();
    client_ = std::make_unique<Process>(std::vector<std::string>{VELMORA_BINARY},
                                        test_support::program_env(dir_));
    ASSERT_TRUE(portal_->wait_for_output("GET /loaded.txt", kBound)) << client_->output();
    ASSERT_TRUE(test_support::eventually(
        [&] { return !(main_ = test_support::window_named("^Velmoravoru$", true)).empty(); },
        kBound))
        << client_->output();
    wait_for_item();
  }

  // Waits until the panel's watcher holds the program's item and the panel draws it.
  void wait_for_item() {
    ASSERT_TRUE(test_support::eventually(
        [&] {
          auto items = registered_items();
          if (items.empty()) return false;
          item_ = items.front();
          return true;
        },
        kBound))
        << "the item did not register: " << client_->output();
    ASSERT_TRUE(
        test_support::eventually([&] { return (icon_ = drawn_icon_centre()).has_value(); }, kBound))
        << "the panel drew no icon";
  }

  void click_icon(int button) {
    xdotool({"mousemove", std::to_string(icon_->first), std::to_string(icon_->second), "click",
             std::to_string(button)});
  }

  // Opens the panel's menu of the item and chooses its n-th entry (1 = top) with the keyboard.
  void choose_menu_item(int n) {
    click_icon(3);
    ASSERT_TRUE(test_support::eventually(host_menu_open, kBound)) << "the menu did not open";
    std::vector<std::string> keys = {"key"};
    for (int i = 0; i < n; ++i) keys.push_back("Down");
    keys.push_back("Return");
    xdotool(keys);
    ASSERT_TRUE(test_support::eventually([] { return !host_menu_open(); }, kBound));
    xdotool({"mousemove", "20", "500"});
  }

  std::string menu_call(const std::string& method, std::vector<std::string> args) {
    // The arguments follow "--": a negative number would read as an option.
    std::vector<std::string> argv = {"gdbus",    "call",     "--session",
                                     "--dest",   item_,      "--object-path",
                                     "/MenuBar", "--method", "com.canonical.dbusmenu." + method,
                                     "--"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_output(argv);
  }
  std::string mute_mark() { return menu_call("GetProperty", {"4", "toggle-state"}); }

  void wait_for_focused(const std::string& title) {
    std::string id;
    EXPECT_TRUE(test_support::eventually(
        [&] {
          id = test_support::window_named("^" + title + "$", true);
          return !id.empty() && run_output({"xdotool", "getactivewindow"}).find(id) == 0;
        },
        kBound))
        << title << " never had the focus: " << client_->output();
  }

  // Chooses "最小化到系统托盘" in the close prompt, which hides every window.
  void hide_to_tray() {
    xdotool({"windowactivate", "--sync", main_});
    xdotool({"key", "--clearmodifiers", "alt+F4"});
    wait_for_focused("varuvider");
    xdotool({"key", "Return"});
    ASSERT_TRUE(test_support::eventually(
        [] { return test_support::window_named("^Velmoravoru$", true).empty(); }, kBound));
  }

  test_support::TempDir dir_;
  std::unique_ptr<Process> portal_;
  std::unique_ptr<Process> client_;
  std::string main_;
  std::string item_;
  std::optional<std::pair<int, int>> icon_;
};

TEST_F(SniTray, TheHostsMenuListsTheEightItemsAndAClickOnOneActs) {
  // The menu as the panel reads it, in its order.
  const std::string layout = menu_call("GetLayout", {"0", "-1", "@as []"});
  size_t at = 0;
  for (const char* label : {"Velmora官网", "客服中心", "全屏模式", "静音模式", "刷新", "使用帮助",
                            "版本 1.0.7(检查更新)", "退出"}) {
    at = layout.find(std::string("'") + label + "'", at);
    ASSERT_NE(at, std::string::npos) << label << " in " << layout;
  }
  EXPECT_EQ(test_support::count_of(layout, "'label'"), 8u) << layout;

  // "mute" (4th) flips its check mark.
  EXPECT_EQ(mute_mark(), "(<0>,)\n");
  choose_menu_item(4);
  ASSERT_TRUE(test_support::eventually([&] { return mute_mark() == "(<1>,)\n"; }, kBound));
  // "refresh" (5th) loads the portal page again.
  const size_t loads = test_support::count_of(portal_->output(), "GET /pc.php");
  choose_menu_item(5);
  ASSERT_TRUE(test_support::eventually(
      [&] { return test_support::count_of(portal_->output(), "GET /pc.php") > loads; }, kBound));
  // "quit" (8th) ends the program with 0.
  choose_menu_item(8);
  EXPECT_EQ(client_->wait_exit(kBound), 0) << client_->output();
}

TEST_F(SniTray, ALeftClickShowsTheWindowsAndBringsTheMainOneForward) {
  hide_to_tray();
  click_icon(1);
  xdotool({"mousemove", "20", "500"});
  wait_for_focused("Velmoravoru");

  // A minimised main window comes back too.
  ASSERT_TRUE(test_support::minimize(main_));
  click_icon(1);
  xdotool({"mousemove", "20", "500"});
  wait_for_focused("Velmoravoru");
  EXPECT_FALSE(test_support::minimized(main_));
}

TEST_F(SniTray, APanelThatRestartsGetsTheItemAgain) {
  const char* panel_pid = std::getenv("WITH_DISPLAY_TRAY_PID");
  ASSERT_NE(panel_pid, nullptr);
  ASSERT_EQ(kill(pid_t(std::stol(panel_pid)), SIGTERM), 0);
  ASSERT_TRUE(test_support::eventually([] { return !watcher_present(); }, kBound));

  Process panel({"xfce4-panel", "--disable-wm-check"});
  wait_for_item();
  hide_to_tray();
  click_icon(1);
  xdotool({"mousemove", "20", "500"});
  wait_for_focused("Velmoravoru");
  // Meanwhile no XEmbed icon came in its place: the panel would have shown both.
  EXPECT_TRUE(test_support::window_named("^qirvo游戏$").empty());
}

}  // namespace
