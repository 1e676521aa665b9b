// One running instance: a second start hands over and ends with 0, and the first brings its
// main window back to the front.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::Process;
namespace fs = std::filesystem;

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Whether an instance listens on the socket: a socket file left behind refuses the connection.
bool accepts_connections(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

TEST(StartedTwice, ASecondStartBringsTheFirstWindowForwardAndEndsWith0) {
  test_support::TempDir dir;
  auto env = test_support::program_env(dir);
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("portal on", 20s));
  Process first({VELMORA_BINARY}, env);
  std::string main;
  ASSERT_TRUE(test_support::eventually(
      [&] {
        main =
            first_line(test_support::run_output({"xdotool", "search", "--name", "^Velmoravoru$"}));
        return !main.empty();
      },
      60s))
      << first.output();
  ASSERT_TRUE(test_support::minimize(main));

  // The last command line is longer than the channel takes: what fits is handed over.
  const std::vector<std::string> long_line(10, std::string(120 * 1024, 'x'));
  for (auto args :
       {std::vector<std::string>{"a b", "|", ""}, std::vector<std::string>{}, long_line}) {
    std::vector<std::string> argv{VELMORA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    Process second(argv, env);
    auto code = second.wait_exit(30s);
    ASSERT_TRUE(code.has_value()) << second.output();
    EXPECT_EQ(*code, 0) << second.output();
    EXPECT_TRUE(test_support::eventually([&] { return !test_support::minimized(main); }, 30s));
    EXPECT_TRUE(test_support::eventually(
        [&] {
          return first_line(test_support::run_output({"xdotool", "getactivewindow"})) == main;
        },
        30s));
    ASSERT_TRUE(test_support::minimize(main));
  }
  EXPECT_FALSE(first.wait_exit(0ms).has_value()) << first.output();
}

TEST(StartedTwice, WithoutARuntimeFolderTheChannelLivesInTheUsersOwnCache) {
  test_support::TempDir dir;
  auto env = test_support::program_env(dir);
  env["XDG_RUNTIME_DIR"] = "";
  Process first({VELMORA_BINARY}, env);
  const std::string socket = dir.path().string() + "/cache/velmora-instance/cn.velmora.www-siw";
  ASSERT_TRUE(test_support::eventually([&] { return fs::exists(socket); }, 60s)) << first.output();
  EXPECT_EQ(
      fs::status(dir.path().string() + "/cache/velmora-instance").permissions() & fs::perms::all,
      fs::perms::owner_all);
  Process second({VELMORA_BINARY}, env);
  auto code = second.wait_exit(30s);
  ASSERT_TRUE(code.has_value()) << second.output();
  EXPECT_EQ(*code, 0) << second.output();
  EXPECT_FALSE(first.wait_exit(0ms).has_value()) << first.output();
}

TEST(StartedTwice, AKilledFirstInstanceDoesNotBlockTheNextStart) {
  test_support::TempDir dir;
  auto env = test_support::program_env(dir);
  const std::string socket_path = dir.path().string() + "/runtime/cn.velmora.www-siw";
  {
    Process first({VELMORA_BINARY}, env);
    ASSERT_TRUE(test_support::eventually([&] { return fs::exists(socket_path); }, 60s));
    first.kill(SIGKILL);
    first.wait_exit(10s);
  }
  Process next({VELMORA_BINARY}, env);
  // The new start becomes the running instance: it listens again on the socket that the
  // killed one left behind, takes the next start's hand-over, and stays up.
  ASSERT_TRUE(test_support::eventually([&] { return accepts_connections(socket_path); }, 60s))
      << next.output();
  Process another({VELMORA_BINARY}, env);
  auto code = another.wait_exit(30s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << another.output();
  EXPECT_FALSE(next.wait_exit(0ms).has_value()) << next.output();
}

}  // namespace
