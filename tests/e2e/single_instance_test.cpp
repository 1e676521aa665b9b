// One running instance: a second start hands over and ends with 0, and the first brings its
// main window back to the front.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "shell/facilities/single_instance/wire.h"
#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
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

// One hand-over as a second start makes it, straight on the socket; true once it is answered.
bool hand_over(const std::string& path, const std::string& frame) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  bool answered = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
    pollfd p{fd, POLLIN, 0};
    char answer = 0;
    answered = poll(&p, 1, 30'000) == 1 && recv(fd, &answer, 1, 0) == 1 &&
               answer == shell::single_instance::kAnswerByte;
  }
  close(fd);
  return answered;
}

bool in_full_screen(const std::string& window) {
  return test_support::window_property(window, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") !=
         std::string::npos;
}

TEST(StartedTwice, ASecondStartBringsTheFirstWindowForwardAndEndsWith0) {
  test_support::TempDir dir;
  auto env = test_support::program_env(dir);
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("portal on", kPatience));
  Process first({VELMORA_BINARY}, env);
  std::string main;
  ASSERT_TRUE(test_support::eventually([&] {
    main = first_line(test_support::run_output({"xdotool", "search", "--name", "^Velmoravoru$"}));
    return !main.empty();
  })) << first.output();
  ASSERT_TRUE(test_support::minimize(main));

  // The last command line is longer than the channel takes: what fits is handed over.
  const std::vector<std::string> long_line(10, std::string(120 * 1024, 'x'));
  for (auto args :
       {std::vector<std::string>{"a b", "|", ""}, std::vector<std::string>{}, long_line}) {
    std::vector<std::string> argv{VELMORA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    Process second(argv, env);
    auto code = second.wait_exit(kPatience);
    ASSERT_TRUE(code.has_value()) << second.output();
    EXPECT_EQ(*code, 0) << second.output();
    EXPECT_TRUE(test_support::eventually([&] { return !test_support::minimized(main); }));
    EXPECT_TRUE(test_support::eventually([&] {
      return first_line(test_support::run_output({"xdotool", "getactivewindow"})) == main;
    }));
    ASSERT_TRUE(test_support::minimize(main));
  }

  // A start that hands over loads nothing of the toolkit or the web engine.
  auto traced = env;
  traced["LD_DEBUG"] = "files";
  Process second({VELMORA_BINARY}, traced);
  auto code = second.wait_exit(kPatience);
  ASSERT_TRUE(code.has_value()) << second.output();
  EXPECT_EQ(*code, 0) << second.output();
  EXPECT_NE(second.output().find("file=libc.so.6"), std::string::npos) << second.output();
  for (const char* library : {"libgtk-3", "libwebkit2gtk", "libglib-2.0"})
    EXPECT_EQ(second.output().find(library), std::string::npos) << library;
  EXPECT_FALSE(first.wait_exit(0ms).has_value()) << first.output();
}

TEST(StartedTwice, WithoutAUsableRuntimeFolderTheChannelLivesInTheUsersOwnCache) {
  // Unset, or set to a folder that is not the user's alone: the same private folder in the
  // user's cache, and only for the second a notice, once, on the error output.
  for (const char* runtime_dir : {"", "/tmp"}) {
    SCOPED_TRACE(std::string("XDG_RUNTIME_DIR=") + runtime_dir);
    test_support::TempDir dir;
    auto env = test_support::program_env(dir);
    env["XDG_RUNTIME_DIR"] = runtime_dir;
    Process first({VELMORA_BINARY}, env);
    const std::string folder = dir.path().string() + "/cache/velmora-instance";
    const std::string socket = folder + "/cn.velmora.www-siw";
    ASSERT_TRUE(test_support::eventually([&] { return fs::exists(socket); })) << first.output();
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    Process second({VELMORA_BINARY}, env);
    auto code = second.wait_exit(test_support::kPatience);
    ASSERT_TRUE(code.has_value()) << second.output();
    EXPECT_EQ(*code, 0) << second.output();
    EXPECT_FALSE(first.wait_exit(0ms).has_value()) << first.output();
    const std::string notice = "the single instance uses " + folder + " instead";
    EXPECT_EQ(test_support::count_of(first.output(), notice), *runtime_dir ? 1u : 0u)
        << first.output();
    EXPECT_EQ(test_support::count_of(second.output(), notice), 0u) << second.output();
  }
}

TEST(StartedTwice, AFloodOfSecondStartsLeavesTheKeysAnswered) {
  test_support::TempDir dir;
  auto env = test_support::program_env(dir);
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("portal on", test_support::kPatience));
  Process first({VELMORA_BINARY}, env);
  ASSERT_TRUE(portal.wait_for_output("GET /loaded.txt", test_support::kPatience)) << first.output();
  const std::string main = test_support::wait_for_window("^Velmoravoru$");
  ASSERT_FALSE(main.empty()) << first.output();

  // Second starts without pause from a few senders, each waiting for its answer, as long as
  // the test runs: each used to cost the UI thread a show, a restore and a focus of its own.
  const std::string socket_path = dir.path().string() + "/runtime/cn.velmora.www-siw";
  const std::string frame =
      shell::single_instance::encode_frame({{VELMORA_BINARY}, "/", "flood-token"}).value();
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0}, unanswered{0};
  std::vector<std::thread> senders(3);
  for (auto& sender : senders) {
    sender = std::thread([&] {
      while (!stop) ++(hand_over(socket_path, frame) ? answered : unanswered);
    });
  }
  ASSERT_TRUE(test_support::eventually([&] { return answered > 500; }));

  // F11 still acts within the bound, however long the flood has run by then.
  const auto pressed = std::chrono::steady_clock::now();
  test_support::run_output({"xdotool", "key", "F11"});
  bool full = test_support::eventually([&] { return in_full_screen(main); });
  const auto took = std::chrono::steady_clock::now() - pressed;
  const int during = answered;
  stop = true;
  for (auto& t : senders) t.join();
  ASSERT_TRUE(full) << first.output();
  std::printf(
      "F11 answered after %lld ms, with %d hand-overs answered\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      during);
  EXPECT_EQ(unanswered, 0);
  test_support::run_output({"xdotool", "key", "F11"});
  EXPECT_TRUE(test_support::eventually([&] { return !in_full_screen(main); }));
  EXPECT_FALSE(first.wait_exit(0ms).has_value()) << first.output();
}

TEST(StartedTwice, AKilledFirstInstanceDoesNotBlockTheNextStart) {
  test_support::TempDir dir;
  auto env = test_support::program_env(dir);
  const std::string socket_path = dir.path().string() + "/runtime/cn.velmora.www-siw";
  {
    Process first({VELMORA_BINARY}, env);
    ASSERT_TRUE(test_support::eventually([&] { return fs::exists(socket_path); }));
    first.kill(SIGKILL);
    first.wait_exit(kPatience);
  }
  Process next({VELMORA_BINARY}, env);
  // The new start becomes the running instance: it listens again on the socket that the
  // killed one left behind, takes the next start's hand-over, and stays up.
  ASSERT_TRUE(test_support::eventually([&] { return accepts_connections(socket_path); }))
      << next.output();
  Process another({VELMORA_BINARY}, env);
  auto code = another.wait_exit(kPatience);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << another.output();
  EXPECT_FALSE(next.wait_exit(0ms).has_value()) << next.output();
}

}  // namespace
