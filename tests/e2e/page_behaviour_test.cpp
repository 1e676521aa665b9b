// The page scripts in the real program: marked links, window.open, the login pop-up and
// client mode, on a fixture portal whose controls stand at fixed places.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "test_support/process.h"

namespace {

using namespace std::chrono_literals;
using test_support::Process;
namespace fs = std::filesystem;

std::string run(std::vector<std::string> argv) {
  return test_support::run_to_end(std::move(argv), 10s).output;
}

std::vector<std::string> windows_named(const std::string& name) {
  std::vector<std::string> ids;
  std::istringstream lines(run({"xdotool", "search", "--name", name}));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) ids.push_back(line);
  return ids;
}

std::string wait_for_window(const std::string& name) {
  std::string id;
  test_support::eventually(
      [&] {
        auto found = windows_named(name);
        if (found.empty()) return false;
        id = found.front();
        return true;
      },
      60s);
  return id;
}

// "WIDTHxHEIGHT" of a window's inner area.
std::string size_of(const std::string& window) {
  auto text = run({"xdotool", "getwindowgeometry", window});
  auto at = text.find("Geometry: ");
  return at == std::string::npos ? "" : text.substr(at + 10, text.find('\n', at) - at - 10);
}

std::string property(const std::string& window, const std::string& name) {
  return run({"xprop", "-id", window, name});
}

class PortalPages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto sub : {"/data", "/config", "/cache", "/runtime"}) fs::create_directories(dir_.path() + sub);
    fs::permissions(dir_.path() + "/runtime", fs::perms::owner_all);
    portal_ = std::make_unique<Process>(std::vector<std::string>{
        "python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001",
        std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/pages"});
    ASSERT_TRUE(portal_->wait_for_output("portal on", 20s));
    client_ = std::make_unique<Process>(std::vector<std::string>{VELMORA_BINARY},
                                        std::map<std::string, std::string>{
                                            {"HOME", dir_.path()},
                                            {"XDG_DATA_HOME", dir_.path() + "/data"},
                                            {"XDG_CONFIG_HOME", dir_.path() + "/config"},
                                            {"XDG_CACHE_HOME", dir_.path() + "/cache"},
                                            {"XDG_RUNTIME_DIR", dir_.path() + "/runtime"}});
    main_ = wait_for_window("^Velmoravoru$");
    ASSERT_FALSE(main_.empty()) << client_->output();
    ASSERT_TRUE(portal_->wait_for_output("GET /wired.txt", 60s)) << portal_->output();
  }

  // A click at a place of the fixture page, relative to the main window's inner area.
  void click(int x, int y) {
    run({"xdotool", "windowactivate", "--sync", main_});
    run({"xdotool", "mousemove", "--window", main_, std::to_string(x), std::to_string(y)});
    run({"xdotool", "click", "1"});
  }

  test_support::TempDir dir_;
  std::unique_ptr<Process> portal_;
  std::unique_ptr<Process> client_;
  std::string main_;
};

TEST_F(PortalPages, AMarkedLinkOpensItsWindowAndASecondClickBringsItBack) {
  click(100, 40);
  auto game = wait_for_window("^Fixture game page$");
  ASSERT_FALSE(game.empty()) << client_->output();
  EXPECT_EQ(size_of(game), "700x500");
  // The main window did not navigate. (A search can miss a window that another one's
  // destruction races with, so the count is awaited rather than read once.)
  EXPECT_TRUE(test_support::eventually(
      [&] { return windows_named("^Velmoravoru$").size() == 1; }, 10s));
  EXPECT_EQ(portal_->output().find("GET /game.php?id=1"), portal_->output().rfind("GET /game.php?id=1"));

  run({"xdotool", "windowminimize", "--sync", game});
  click(100, 40);
  EXPECT_TRUE(test_support::eventually(
      [&] { return property(game, "_NET_WM_STATE").find("HIDDEN") == std::string::npos; }, 30s));
  EXPECT_TRUE(test_support::eventually(
      [&] { return run({"xdotool", "getactivewindow"}).find(game) == 0; }, 30s));
  EXPECT_TRUE(test_support::eventually(
      [&] { return windows_named("^Fixture game page$").size() == 1; }, 10s));
}

TEST_F(PortalPages, WindowOpenMakesAChildOfMainWithTheFeaturesSize) {
  click(100, 100);
  auto popup = wait_for_window("^Fixture popup$");
  ASSERT_FALSE(popup.empty()) << client_->output();
  EXPECT_EQ(size_of(popup), "640x480");
  auto transient = property(popup, "WM_TRANSIENT_FOR");
  std::ostringstream main_hex;
  main_hex << "0x" << std::hex << std::stoul(main_);
  EXPECT_NE(transient.find(main_hex.str()), std::string::npos) << transient;
}

TEST_F(PortalPages, ACompletedLoginClosesThePopupAndReloadsMain) {
  auto loads_before = [&] {
    auto out = portal_->output();
    size_t n = 0;
    for (size_t at = out.find("GET /pc.php"); at != std::string::npos; at = out.find("GET /pc.php", at + 1)) ++n;
    return n;
  };
  auto before = loads_before();
  click(100, 160);
  EXPECT_TRUE(test_support::eventually([&] { return loads_before() > before; }, 60s))
      << portal_->output();
  EXPECT_TRUE(portal_->wait_for_output("GET /login/qqcallback", 5s));
  EXPECT_TRUE(test_support::eventually(
      [&] { return windows_named("^Fixture login done$").empty(); }, 30s));
  EXPECT_TRUE(test_support::eventually(
      [&] { return windows_named("^Velmoravoru$").size() == 1; }, 10s));
}

TEST_F(PortalPages, AClientModePageEndsMaximised) {
  click(100, 220);
  EXPECT_TRUE(test_support::eventually(
      [&] {
        auto state = property(main_, "_NET_WM_STATE");
        return state.find("MAXIMIZED_VERT") != std::string::npos &&
               state.find("MAXIMIZED_HORZ") != std::string::npos;
      },
      60s))
      << property(main_, "_NET_WM_STATE") << client_->output();
  // Client-mode pages take the page title with the keyboard tip.
  EXPECT_FALSE(wait_for_window("^Fixture game page - Velmora游戏").empty());
}

}  // namespace
