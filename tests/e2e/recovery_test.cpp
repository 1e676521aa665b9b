// The built program when its page cannot be shown: started while the portal is down, the
// keyboard loads the page once the portal is back; a killed web process loads it again, and so
// does a reload of a stopped one; and no web process outlives the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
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

TEST(Recovery, AKeyOrTheTraysRefreshBringsBackAPageWhoseWebProcessIsStopped) {
  test_support::TempDir dir;
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("on http://localhost:8001", test_support::kPatience));
  Process client({VELMORA_BINARY}, test_support::program_env(dir));
  ASSERT_TRUE(portal.wait_for_output("GET /loaded.txt", kBound)) << client.output();
  const std::string main = test_support::wait_for_window("^Velmoravoru$", kBound);
  ASSERT_FALSE(main.empty());
  struct Case {
    const char* name;
    std::function<void()> reload;
  } cases[] = {
      {"F5",
       [&] {
         xdotool({"windowactivate", "--sync", main, "key", "--clearmodifiers", "F5"});
       }},
      {"Ctrl+R",
       [&] {
         xdotool({"windowactivate", "--sync", main, "key", "--clearmodifiers", "ctrl+r"});
       }},
      {"the tray's refresh",
       [&] { ASSERT_TRUE(test_support::choose_tray_menu_item("qirvo游戏", 5)); }},
  };
  for (const Case& c : cases) {
    // The page's process stops: it takes no reload, so the reload ends it and starts anew.
    auto web = test_support::descendants_named(client.pid(), "WebKitWebProc");
    ASSERT_FALSE(web.empty()) << c.name;
    for (pid_t pid : web) ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const size_t beacons = test_support::count_of(portal.output(), "GET /loaded.txt");
    c.reload();
    EXPECT_TRUE(test_support::eventually(
        [&] { return test_support::count_of(portal.output(), "GET /loaded.txt") > beacons; },
        kBound))
        << c.name << ": " << client.output();
    // A spare process that the engine kept beside the page's goes on.
    for (pid_t pid : web) ::kill(pid, SIGCONT);
  }
  EXPECT_FALSE(client.wait_exit(0ms).has_value());
}

// Whether a process has ended: gone, or a zombie that its parent has yet to reap.
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

TEST(Recovery, QuittingEndsEveryWebProcessAlsoAStoppedOne) {
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("on http://localhost:8001", test_support::kPatience));
  struct Case {
    const char* name;
    std::function<void(pid_t)> quit;
    int code;
  } cases[] = {
      {"the tray's quit",
       [](pid_t) { ASSERT_TRUE(test_support::choose_tray_menu_item("qirvo游戏", 8)); }, 0},
      // As the desktop session ends the programs that still run.
      {"SIGTERM", [](pid_t program) { ::kill(program, SIGTERM); }, 128 + SIGTERM},
  };
  size_t loads = 0;
  for (const Case& c : cases) {
    test_support::TempDir dir;
    // The program runs under a launcher that outlives it, as a desktop's does: were its
    // process group left without one, the system would end the group's stopped processes.
    Process launcher(
        {"sh", "-c", "\"$0\" & echo \"program $!\"; wait $!; echo \"ended $?\"; sleep 600",
         VELMORA_BINARY},
        test_support::program_env(dir));
    ASSERT_TRUE(launcher.wait_for_output("program ", test_support::kPatience));
    const std::string out = launcher.output();
    const pid_t program = std::atoi(out.c_str() + out.find("program ") + 8);
    ASSERT_TRUE(test_support::eventually(
        [&] { return test_support::count_of(portal.output(), "GET /loaded.txt") > loads; }, kBound))
        << c.name << ": " << launcher.output();
    loads = test_support::count_of(portal.output(), "GET /loaded.txt");
    // A stopped web process never sees its connection to the program close.
    auto web = test_support::descendants_named(program, "WebKitWebProc");
    ASSERT_FALSE(web.empty()) << c.name;
    for (pid_t pid : web) ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    c.quit(program);
    ASSERT_TRUE(launcher.wait_for_output("ended " + std::to_string(c.code) + "\n", kBound))
        << c.name << ": " << launcher.output();
    for (pid_t pid : web)
      EXPECT_TRUE(test_support::eventually([&] { return ended(pid); }, kBound))
          << c.name << ": " << pid;
  }
}

}  // namespace
