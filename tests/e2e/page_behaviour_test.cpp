// The page scripts in the real program: marked links, window.open, the login pop-up and
// client mode, on a fixture portal whose controls stand at fixed places.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
using test_support::Process;
namespace fs = std::filesystem;

std::string run(std::vector<std::string> argv) {
  return test_support::run_to_end(std::move(argv), kPatience).output;
}

// "WIDTHxHEIGHT" of a window's inner area.
std::string size_of(const std::string& window) {
  auto text = run({"xdotool", "getwindowgeometry", window});
  auto at = text.find("Geometry: ");
  return at == std::string::npos ? "" : text.substr(at + 10, text.find('\n', at) - at - 10);
}

class PortalPages : public ::testing::Test {
 protected:
  void SetUp() override {
    portal_ = std::make_unique<Process>(std::vector<std::string>{
        "python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001",
        std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/pages"});
    ASSERT_TRUE(portal_->wait_for_output("portal on", kPatience));
    client_ = std::make_unique<Process>(std::vector<std::string>{VELMORA_BINARY},
                                        test_support::program_env(dir_));
    main_ = test_support::wait_for_window("^Velmoravoru$");
    ASSERT_FALSE(main_.empty()) << client_->output();
    ASSERT_TRUE(portal_->wait_for_output("GET /wired.txt", kPatience)) << portal_->output();
  }

  // A click at a place of the fixture page, relative to the main window's inner area.
  void click(int x, int y) {
    run({"xdotool", "windowactivate", "--sync", main_});
    run({"xdotool", "mousemove", "--window", main_, std::to_string(x), std::to_string(y)});
    run({"xdotool", "click", "1"});
  }

  // A click that should make the portal serve `request`. On a busy desktop a click can land
  // while the window manager still places or focuses the window, so it is made again, a while
  // after the last, until the request comes.
  bool click_for(int x, int y, const std::string& request) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    do {
      click(x, y);
      if (portal_->wait_for_output("GET " + request, 15s)) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  test_support::TempDir dir_;
  std::unique_ptr<Process> portal_;
  std::unique_ptr<Process> client_;
  std::string main_;
};

TEST_F(PortalPages, AMarkedLinkOpensItsWindowAndASecondClickBringsItBack) {
  ASSERT_TRUE(click_for(100, 40, "/game.php?id=1")) << portal_->output();
  auto game = test_support::wait_for_window("^Fixture game page$");
  ASSERT_FALSE(game.empty()) << client_->output();
  // A new window takes its size once it is mapped and managed.
  EXPECT_TRUE(test_support::eventually([&] { return size_of(game) == "700x500"; }))
      << size_of(game);
  // The main window did not navigate. (A search can miss a window that another one's
  // destruction races with, so the count is awaited rather than read once.)
  EXPECT_TRUE(test_support::eventually(
      [&] { return test_support::windows_named("^Velmoravoru$").size() == 1; }));
  EXPECT_EQ(portal_->output().find("GET /game.php?id=1"),
            portal_->output().rfind("GET /game.php?id=1"));

  ASSERT_TRUE(test_support::minimize(game));
  click(100, 40);
  EXPECT_TRUE(test_support::eventually([&] { return !test_support::minimized(game); }));
  EXPECT_TRUE(test_support::eventually([&] {
    return run({"xdotool", "getactivewindow"}).find(game) == 0;
  }));
  EXPECT_TRUE(test_support::eventually(
      [&] { return test_support::windows_named("^Fixture game page$").size() == 1; }));
}

// A marked link of thousands of bytes opens its window as a short one does, beside the window
// of another game of the same portal, and no page that lists the windows learns either address.
TEST_F(PortalPages, AMarkedLinkWithALongAddressOpensItsOwnWindowUnderAnOpaqueLabel) {
  ASSERT_TRUE(click_for(100, 40, "/game.php?id=1")) << portal_->output();
  ASSERT_TRUE(click_for(100, 280, "/game.php?id=3&token=")) << portal_->output();
  EXPECT_TRUE(test_support::eventually(
      [&] { return test_support::windows_named("^Fixture game page$").size() == 2; }, 30s))
      << client_->output();
  click(100, 280);
  ASSERT_TRUE(click_for(100, 340, "/labels.txt?")) << portal_->output();
  const std::string out = portal_->output();
  EXPECT_EQ(test_support::count_of(out, "GET /game.php?id=3&token="), 1u);
  EXPECT_EQ(test_support::windows_named("^Fixture game page$").size(), 2u);
  const auto at = out.find("GET /labels.txt?") + 16;
  const std::string labels = out.substr(at, out.find(' ', at) - at);
  EXPECT_EQ(labels.find("token"), std::string::npos) << labels;
  EXPECT_EQ(labels.find("game"), std::string::npos) << labels;
  EXPECT_LT(labels.size(), 200u) << labels;
  EXPECT_EQ(test_support::count_of(labels, "link-"), 2u) << labels;
}

TEST_F(PortalPages, WindowOpenMakesAChildOfMainWithTheFeaturesSize) {
  ASSERT_TRUE(click_for(100, 100, "/popup.html")) << portal_->output();
  auto popup = test_support::wait_for_window("^Fixture popup$");
  ASSERT_FALSE(popup.empty()) << client_->output();
  EXPECT_TRUE(test_support::eventually([&] { return size_of(popup) == "640x480"; }))
      << size_of(popup);
  auto transient = test_support::window_property(popup, "WM_TRANSIENT_FOR");
  std::ostringstream main_hex;
  main_hex << "0x" << std::hex << std::stoul(main_);
  EXPECT_NE(transient.find(main_hex.str()), std::string::npos) << transient;
}

TEST_F(PortalPages, ACompletedLoginClosesThePopupAndReloadsMain) {
  auto loads_before = [&] { return test_support::count_of(portal_->output(), "GET /pc.php"); };
  auto before = loads_before();
  ASSERT_TRUE(click_for(100, 160, "/login/qqcallback")) << portal_->output();
  EXPECT_TRUE(test_support::eventually([&] { return loads_before() > before; }))
      << portal_->output();
  EXPECT_TRUE(test_support::eventually(
      [&] { return test_support::windows_named("^Fixture login done$").empty(); }));
  EXPECT_TRUE(test_support::eventually(
      [&] { return test_support::windows_named("^Velmoravoru$").size() == 1; }));
}

TEST_F(PortalPages, AClientModePageEndsMaximised) {
  ASSERT_TRUE(click_for(100, 220, "/game.php?id=2&is_client=1")) << portal_->output();
  EXPECT_TRUE(test_support::eventually([&] {
    auto state = test_support::window_property(main_, "_NET_WM_STATE");
    return state.find("MAXIMIZED_VERT") != std::string::npos &&
           state.find("MAXIMIZED_HORZ") != std::string::npos;
  })) << test_support::window_property(main_, "_NET_WM_STATE")
      << client_->output() << portal_->output();
  // Client-mode pages take the page title with the keyboard tip.
  EXPECT_FALSE(test_support::wait_for_window("^Fixture game page - Velmora游戏").empty());
}

}  // namespace
