// The built program when its page cannot be shown: started while the portal is down, the
// keyboard loads the page once the portal is back; a killed web process loads it again.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
using test_support::Process;

constexpr auto kBound = kPatience;

void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto done = test_support::run_to_end(args, kPatience);
  ASSERT_EQ(done.code, 0) << done.output;
}

size_t page_requests(Process& portal) {
  return test_support::count_of(portal.output(), "GET /pc.php");
}

TEST(Recovery, ThePortalBackAndAKilledWebProcessBringThePageBack) {
  test_support::TempDir dir;
  Process client({VELMORA_BINARY}, test_support::program_env(dir));
  // The window comes up with the failure page while nothing answers on the portal's port.
  const std::string main = test_support::wait_for_window("^Velmoravoru$", kBound);
  ASSERT_FALSE(main.empty()) << client.output();

  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("on http://localhost:8001", kPatience));
  for (const char* key : {"F5", "ctrl+r"}) {
    const size_t before = page_requests(portal);
    xdotool({"windowactivate", "--sync", main});
    xdotool({"key", "--clearmodifiers", key});
    ASSERT_TRUE(test_support::eventually([&] { return page_requests(portal) > before; }, kBound))
        << key << ": " << client.output();
  }

  // A web process that ends is started again and loads the page again (the demo page asks
  // for its load beacon on every load; the engine may keep a spare web process, which ends too).
  const size_t beacons = test_support::count_of(portal.output(), "GET /loaded.txt");
  auto web = test_support::descendants_named(client.pid(), "WebKitWebProc");
  ASSERT_FALSE(web.empty());
  std::vector<std::string> kill = {"kill", "-KILL"};
  for (pid_t pid : web) kill.push_back(std::to_string(pid));
  ASSERT_EQ(test_support::run_to_end(kill, kPatience).code, 0);
  ASSERT_TRUE(test_support::eventually(
      [&] { return test_support::count_of(portal.output(), "GET /loaded.txt") > beacons; }, kBound))
      << client.output();
  EXPECT_FALSE(client.wait_exit(0ms).has_value());
}

}  // namespace
