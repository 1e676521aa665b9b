// The built program's tray icon and menu, global shortcuts and close prompt, driven with
// xdotool on a virtual display with a window manager and a tray host.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
using test_support::Process;

constexpr auto kBound = kPatience;

std::string run(std::vector<std::string> argv) {
  return test_support::run_to_end(std::move(argv), kPatience).output;
}

void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto done = test_support::run_to_end(args, kPatience);
  ASSERT_EQ(done.code, 0) << done.output;
}

// The first window whose name is exactly `name`, or "" (visible ones only when asked).
std::string window_named(const std::string& name, bool visible_only) {
  return test_support::window_named("^" + name + "$", visible_only);
}

bool in_full_screen(const std::string& window) {
  return run({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") !=
         std::string::npos;
}

// The program started on a portal of loopback pages, with its main window up.
class RunningProgram : public ::testing::Test {
 protected:
  // `portal` is the command of the server for port 8001, which the program opens.
  void start(std::vector<std::string> portal_command, const std::string& ready_request) {
    portal_ = std::make_unique<Process>(std::move(portal_command));
    ASSERT_TRUE(portal_->wait_for_output("on http://localhost:8001", kPatience))
        << portal_->output();
    client_ = std::make_unique<Process>(std::vector<std::string>{VELMORA_BINARY},
                                        test_support::program_env(dir_));
    ASSERT_TRUE(portal_->wait_for_output(ready_request, kBound)) << client_->output();
    ASSERT_TRUE(test_support::eventually(
        [&] { return !(main_ = window_named("Velmoravoru", true)).empty(); }, kBound))
        << client_->output();
  }
  void start_on_demo_portal() {
    start({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"},
          "GET /loaded.txt");
  }

  // The tray icon's centre, once the tray host has embedded it at its real size.
  std::pair<int, int> tray_icon_centre() {
    std::optional<test_support::WindowGeometry> g;
    EXPECT_TRUE(test_support::eventually(
        [&] {
          const std::string icon = window_named("qirvo游戏", false);
          g = icon.empty() ? std::nullopt : test_support::window_geometry(icon);
          return g && g->width > 1 && g->height > 1;
        },
        kBound))
        << "no tray icon: " << client_->output();
    if (!g) return {0, 0};
    return {g->x + g->width / 2, g->y + g->height / 2};
  }

  void click_tray(int button) {
    auto [x, y] = tray_icon_centre();
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
  }

  // Opens the tray menu and closes it again: once it has opened, the program has handled
  // every input event that came before the click.
  void open_and_close_tray_menu() {
    click_tray(3);
    ASSERT_TRUE(test_support::eventually(menu_is_open, kBound)) << "the tray menu did not open";
    xdotool({"key", "Escape"});
    ASSERT_TRUE(test_support::eventually([] { return !menu_is_open(); }, kBound));
    xdotool({"mousemove", "20", "500"});
  }

  // Chooses "最小化到系统托盘" in the close prompt, which hides every window.
  void hide_to_tray() {
    request_close_of_main();
    wait_for_focused("varuvider");
    xdotool({"key", "Return"});
    ASSERT_TRUE(
        test_support::eventually([] { return window_named("Velmoravoru", true).empty(); }, kBound));
  }

  // The tray menu is a window of the program's own at the top of the window tree, typed as
  // a pop-up menu (its tooltip is one there too, typed otherwise).
  static bool menu_is_open() {
    std::istringstream ids(
        run({"xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--classname", "velmora"}));
    for (std::string id; ids >> id;) {
      if (run({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).find("_NET_WM_WINDOW_TYPE_POPUP_MENU") !=
          std::string::npos)
        return true;
    }
    return false;
  }

  // Opens the tray menu and chooses its n-th item (1 = top) with the keyboard.
  void choose_menu_item(int n) {
    click_tray(3);
    ASSERT_TRUE(test_support::eventually(menu_is_open, kBound)) << "the tray menu did not open";
    std::vector<std::string> keys = {"key"};
    for (int i = 0; i < n; ++i) keys.push_back("Down");
    keys.push_back("Return");
    xdotool(keys);
    // The pointer leaves the icon, so that its tooltip does not come up meanwhile.
    xdotool({"mousemove", "20", "500"});
  }

  // Waits until the window named `title` is shown and has the keyboard focus.
  std::string wait_for_focused(const std::string& title) {
    std::string id;
    EXPECT_TRUE(test_support::eventually(
        [&] {
          id = window_named(title, true);
          return !id.empty() && run({"xdotool", "getactivewindow"}).find(id) == 0;
        },
        kBound))
        << title << " never had the focus: " << client_->output();
    return id;
  }

  // Asks for the main window to close, the way its close box does.
  void request_close_of_main() {
    xdotool({"windowactivate", "--sync", main_});
    xdotool({"key", "--clearmodifiers", "alt+F4"});
  }

  std::optional<int> wait_exit() { return client_->wait_exit(kBound); }

  test_support::TempDir dir_;
  std::unique_ptr<Process> portal_;
  std::unique_ptr<Process> client_;
  std::string main_;
};

TEST_F(RunningProgram, TrayMenuOpensOnRightClickAndItsItemsAct) {
  start_on_demo_portal();
  // "refresh" (5th) loads the portal page again.
  const size_t loads = test_support::count_of(portal_->output(), "GET /pc.php");
  choose_menu_item(5);
  ASSERT_TRUE(test_support::eventually(
      [&] { return test_support::count_of(portal_->output(), "GET /pc.php") > loads; }, kBound));
  // "full_screen" (3rd) puts the main window in full screen.
  choose_menu_item(3);
  ASSERT_TRUE(test_support::eventually([&] { return in_full_screen(main_); }, kBound));
  // A full-screen window covers the tray host; Escape makes the icon reachable again.
  xdotool({"key", "Escape"});
  ASSERT_TRUE(test_support::eventually([&] { return !in_full_screen(main_); }, kBound));
  // "help" (6th) shows its dialog, which Return dismisses.
  choose_menu_item(6);
  wait_for_focused("使用帮助");
  xdotool({"key", "Return"});
  ASSERT_TRUE(
      test_support::eventually([] { return window_named("使用帮助", true).empty(); }, kBound));
  // "quit" (8th) ends the program with 0 at once, without a prompt.
  choose_menu_item(8);
  EXPECT_EQ(wait_exit(), 0) << client_->output();
}

TEST_F(RunningProgram, F11EntersAndLeavesFullScreenAndEscapeLeavesIt) {
  start_on_demo_portal();
  wait_for_focused("Velmoravoru");
  xdotool({"key", "F11"});
  ASSERT_TRUE(test_support::eventually([&] { return in_full_screen(main_); }, kBound));
  xdotool({"key", "Escape"});
  ASSERT_TRUE(test_support::eventually([&] { return !in_full_screen(main_); }, kBound));
  xdotool({"key", "F11"});
  ASSERT_TRUE(test_support::eventually([&] { return in_full_screen(main_); }, kBound));
  xdotool({"key", "F11"});
  ASSERT_TRUE(test_support::eventually([&] { return !in_full_screen(main_); }, kBound));
}

TEST_F(RunningProgram, F11AndEscapeLeaveAMinimisedMainWindowMinimised) {
  start_on_demo_portal();
  wait_for_focused("Velmoravoru");
  ASSERT_TRUE(test_support::minimize(main_));
  // The keys still switch full screen, which the window manager notes, but the window stays
  // minimised and nothing of it comes to the front.
  xdotool({"key", "F11"});
  ASSERT_TRUE(test_support::eventually([&] { return in_full_screen(main_); }, kBound));
  EXPECT_TRUE(test_support::minimized(main_));
  xdotool({"key", "Escape"});
  ASSERT_TRUE(test_support::eventually([&] { return !in_full_screen(main_); }, kBound));
  EXPECT_TRUE(test_support::minimized(main_));
  xdotool({"key", "Escape"});
  open_and_close_tray_menu();
  EXPECT_TRUE(test_support::minimized(main_));
  EXPECT_NE(run({"xdotool", "getactivewindow"}).find(main_), 0u);
}

TEST_F(RunningProgram, F11AndEscapeLeaveAMainWindowHiddenInTheTrayHidden) {
  start_on_demo_portal();
  hide_to_tray();
  for (const char* key : {"Escape", "F11", "F11", "Escape"}) {
    xdotool({"key", key});
    open_and_close_tray_menu();
    EXPECT_TRUE(window_named("Velmoravoru", true).empty()) << "shown by " << key;
  }
  // A left click brings it back, in the state the keys left it in.
  click_tray(1);
  xdotool({"mousemove", "20", "500"});
  wait_for_focused("Velmoravoru");
  EXPECT_FALSE(in_full_screen(main_));
}

TEST_F(RunningProgram, TheTrayIconActsWhenTheLeftButtonIsReleased) {
  start({"python3", std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/history/server.py",
         "8001"},
        "GET /second-loaded");
  hide_to_tray();
  auto [x, y] = tray_icon_centre();
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
  // Alt + Right Arrow comes after the press; once its page has been shown again, the press
  // has been handled too, and the window is still hidden.
  xdotool({"key", "alt+Right"});
  ASSERT_TRUE(portal_->wait_for_output("GET /shown-again", kBound)) << client_->output();
  EXPECT_TRUE(window_named("Velmoravoru", true).empty());
  xdotool({"mouseup", "1"});
  xdotool({"mousemove", "20", "500"});
  wait_for_focused("Velmoravoru");
}

TEST_F(RunningProgram, AltRightGoesBackOnePage) {
  start({"python3", std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/history/server.py",
         "8001"},
        "GET /second-loaded");
  EXPECT_EQ(test_support::count_of(portal_->output(), "GET /shown-again"), 0u);
  xdotool({"key", "alt+Right"});
  ASSERT_TRUE(portal_->wait_for_output("GET /shown-again", kBound)) << client_->output();
}

TEST_F(RunningProgram, ClosePromptMinimisesToTheTrayOrQuits) {
  start_on_demo_portal();
  request_close_of_main();
  wait_for_focused("varuvider");
  // The main window stays while the prompt is open; Return chooses "最小化到系统托盘".
  // (A stable state, read until a search sees it, since a search can race with the prompt's
  // own windows coming up.)
  EXPECT_TRUE(test_support::eventually([] { return !window_named("Velmoravoru", true).empty(); }));
  xdotool({"key", "Return"});
  ASSERT_TRUE(
      test_support::eventually([] { return window_named("Velmoravoru", true).empty(); }, kBound));
  EXPECT_FALSE(client_->wait_exit(0ms).has_value());

  // A left click on the tray icon brings the hidden window back.
  click_tray(1);
  xdotool({"mousemove", "20", "500"});
  ASSERT_TRUE(
      test_support::eventually([] { return !window_named("Velmoravoru", true).empty(); }, kBound));

  // Asked again, Esc dismisses the prompt, which ends the program with 0.
  request_close_of_main();
  wait_for_focused("varuvider");
  xdotool({"key", "Escape"});
  EXPECT_EQ(wait_exit(), 0) << client_->output();
}

}  // namespace
