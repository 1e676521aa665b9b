// The web engine's data in the built program: the portal's login cookie outlives a killed web
// and network process, a crash of the program and a quit, in a data folder of the user's own.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::Process;
namespace fs = std::filesystem;

constexpr auto kBound = test_support::kPatience;

// The program on the cookie fixture's portal, whose page reports each load's login cookies.
class LoginPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    portal_ = std::make_unique<Process>(std::vector<std::string>{
        "python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001",
        std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/cookies"});
    ASSERT_TRUE(portal_->wait_for_output("portal on", test_support::kPatience));
  }

  std::unique_ptr<Process> start() {
    return std::make_unique<Process>(std::vector<std::string>{VELMORA_BINARY},
                                     test_support::program_env(dir_));
  }
  // Waits for a load that found `found` (names joined by commas, or "none").
  bool load_found(const std::string& found, Process& client) {
    const bool seen = portal_->wait_for_output("GET /seen.txt?found=" + found + "&", kBound);
    EXPECT_TRUE(seen) << portal_->output() << client.output();
    return seen;
  }
  void kill_all(pid_t client, const std::string& name) {
    auto pids = test_support::descendants_named(client, name);
    ASSERT_FALSE(pids.empty()) << name;
    for (pid_t pid : pids) ASSERT_EQ(::kill(pid, SIGKILL), 0);
  }

  test_support::TempDir dir_;
  std::unique_ptr<Process> portal_;
};

TEST_F(LoginPortal, TheLoginCookieOutlivesKilledEngineProcessesACrashAndAQuit) {
  auto client = start();
  ASSERT_TRUE(load_found("none", *client));
  // The network process keeps the cookies in memory and the web process reloads the page:
  // both die, and the page that comes back finds the login all the same.
  kill_all(client->pid(), "WebKitNetwork");
  kill_all(client->pid(), "WebKitWebProc");
  ASSERT_TRUE(load_found("login_1", *client));

  // The program itself dies; the next start finds both cookies, the one set after the
  // network process had come back too.
  client->kill(SIGKILL);
  ASSERT_TRUE(client->wait_exit(test_support::kPatience).has_value());
  client = start();
  ASSERT_TRUE(load_found("login_1,login_2", *client));

  // A quit from the tray keeps them as well.
  ASSERT_TRUE(test_support::choose_tray_menu_item("qirvo游戏", 8)) << client->output();
  EXPECT_EQ(client->wait_exit(kBound), 0) << client->output();
  client = start();
  ASSERT_TRUE(load_found("login_1,login_2,login_3", *client));

  // The cookies are kept in the user's data folder, which no other user may enter.
  const fs::path data = dir_.path() / "data/cn.velmora.www";
  EXPECT_TRUE(fs::is_regular_file(data / "cookies.sqlite"));
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::mask, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir_.path() / "cache/cn.velmora.www").permissions() & fs::perms::mask,
            fs::perms::owner_all);
}

}  // namespace
