// Two and more real processes meeting through the instance lock and socket.
#include "shell/facilities/single_instance/single_instance.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace si = shell::single_instance;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kBound = test_support::kPatience;
const std::string kProbe = SINGLE_INSTANCE_PROBE;

// A private runtime folder and an identifier of the test's own, so tests run in parallel.
class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = std::string("org.velmora.") +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    options_.runtime_dir = dir_;
  }

  test_support::TempDir temp_;
  std::string dir_ = temp_.path().string();
  std::string id_;
  si::Options options_;
};

// The test's UI thread: the test body itself, running what the listener posts.
class UiQueue {
 public:
  si::UiPoster poster() {
    return [this](std::function<void()> f) {
      std::lock_guard<std::mutex> g(m_);
      q_.push_back(std::move(f));
      cv_.notify_all();
    };
  }
  // Runs posted functions until `done` holds; false when kBound passes first.
  bool run_until(const std::function<bool()>& done) {
    auto deadline = Clock::now() + kBound;
    std::unique_lock<std::mutex> l(m_);
    while (!done()) {
      if (!cv_.wait_until(l, deadline, [&] { return !q_.empty(); })) return false;
      auto f = std::move(q_.front());
      q_.pop_front();
      l.unlock();
      f();
      l.lock();
    }
    return true;
  }
  // Runs whatever is queued now.
  void drain() {
    run_until([&] { return q_.empty(); });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
};

struct Received {
  std::vector<std::string> args;
  std::string cwd;
  std::string token;
  bool on_ui_thread;
};

// A running instance inside the test process.
struct InProcess {
  UiQueue ui;
  std::vector<Received> received;
  std::thread::id ui_thread = std::this_thread::get_id();

  si::SecondStartCallback callback() {
    return [this](si::Handover h) {
      received.push_back({std::move(h.args), std::move(h.cwd), std::move(h.activation_token),
                          std::this_thread::get_id() == ui_thread});
    };
  }
  bool wait_for(std::size_t count) {
    return ui.run_until([&] { return received.size() >= count; });
  }
};

// A probe process, its output read line by line; while it is the running instance it reads its
// input until that ends.
struct Probe {
  test_support::Process process;

  // The next line of output, or "" when none comes within kBound.
  std::string line() { return process.next_line(kBound).value_or(""); }
  // The exit code, or -1 when the probe does not end within kBound (it is killed then).
  int wait_exit() {
    if (auto code = process.wait_exit(kBound)) return *code;
    process.kill(SIGKILL);
    return -1;
  }
};

// Starts the probe as the program would be started: from `cwd`, with `args` after the
// identifier, the runtime folder in XDG_RUNTIME_DIR, no activation token unless `env` names one.
std::unique_ptr<Probe> start_probe(const std::string& runtime_dir, const std::string& id,
                                   const std::string& cwd, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv{kProbe, id};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::ProcessOptions options;
  options.env = {
      {"XDG_RUNTIME_DIR", runtime_dir}, {"XDG_ACTIVATION_TOKEN", ""}, {"DESKTOP_STARTUP_ID", ""}};
  for (const auto& [name, value] : env) options.env[name] = value;
  options.cwd = cwd;
  options.with_input = true;
  options.merge_errors = false;
  return std::unique_ptr<Probe>(
      new Probe{test_support::Process(std::move(argv), std::move(options))});
}

std::vector<std::string> probe_argv(const std::string& id, std::vector<std::string> args) {
  args.insert(args.begin(), {kProbe, id});
  return args;
}

// A raw client of the instance socket, for what no genuine start sends.
int connect_raw(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the running instance closes `fd` within kBound without answering.
bool closed_without_answer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, 0) <= 0;
}

// True when the running instance answers on `fd` within kBound.
bool answered(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) <= 0) return false;
  char c = 0;
  return ::recv(fd, &c, 1, 0) == 1 && c == si::kAnswerByte;
}

std::string u32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

TEST_F(SingleInstance, SecondStartHandsOverExactDirectoryAndArgumentsAndExitsZero) {
  InProcess first;
  auto acquired = si::acquire(id_, si::current_process_handover(), first.callback(),
                              first.ui.poster(), options_);
  ASSERT_TRUE(acquired.ok()) << acquired.message();
  ASSERT_EQ(acquired->role, si::Role::primary);
  ASSERT_TRUE(acquired->instance->listening());
  struct stat st {};
  ASSERT_EQ(::lstat(acquired->instance->socket_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(acquired->instance->socket_path(), dir_ + "/" + id_ + "-siw");
  EXPECT_EQ(acquired->instance->lock_path(), dir_ + "/" + id_ + "-sim");

  std::string cwd = dir_ + "/work dir | with \xe6\xb8\xb8";
  fs::create_directory(cwd);
  std::vector<std::string> args{"a b", "|", "", "x|y", "--flag=\xe6\x88\x8f", ""};
  auto second = start_probe(dir_, id_, cwd, args, {{"XDG_ACTIVATION_TOKEN", "kwin-7f3e"}});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->line(), "secondary");
  EXPECT_EQ(second->wait_exit(), 0);
  ASSERT_TRUE(first.wait_for(1));
  EXPECT_EQ(first.received[0].args, probe_argv(id_, args));
  EXPECT_EQ(first.received[0].cwd, cwd);
  EXPECT_EQ(first.received[0].token, "kwin-7f3e");
  EXPECT_TRUE(first.received[0].on_ui_thread);

  // A clean stop removes the socket and frees the lock: the next start is the first.
  acquired->instance->stop();
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ + "/" + id_ + "-siw")));
  auto next = start_probe(dir_, id_, dir_, {});
  EXPECT_EQ(next->line(), "primary listening");
  next->process.close_input();
  EXPECT_EQ(next->wait_exit(), 0);
}

TEST_F(SingleInstance, EachStartAfterTheLastWasHandledGivesACallbackOfItsOwn) {
  InProcess first;
  auto acquired = si::acquire(id_, {}, first.callback(), first.ui.poster(), options_);
  ASSERT_TRUE(acquired.ok()) << acquired.message();
  ASSERT_EQ(acquired->role, si::Role::primary);

  for (std::size_t i = 0; i < 3; ++i) {
    auto start = start_probe(dir_, id_, dir_, {"start-" + std::to_string(i)});
    EXPECT_EQ(start->wait_exit(), 0);
    ASSERT_TRUE(first.wait_for(i + 1));
    EXPECT_EQ(first.received[i].args.back(), "start-" + std::to_string(i));
  }
}

TEST_F(SingleInstance, StartsThatComeWhileOneWaitsForTheUiThreadJoinItsCall) {
  InProcess first;
  auto acquired = si::acquire(id_, {}, first.callback(), first.ui.poster(), options_);
  ASSERT_TRUE(acquired.ok()) << acquired.message();
  const std::string sock = acquired->instance->socket_path();

  // The UI thread runs nothing meanwhile: each start is still answered at once.
  auto hand_over = [&](const si::Handover& h) {
    std::string frame = si::encode_frame(h).value();
    int fd = connect_raw(sock);
    bool sent = fd >= 0 && ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(frame.size());
    bool ok = sent && answered(fd);
    if (fd >= 0) ::close(fd);
    return ok;
  };
  ASSERT_TRUE(hand_over({{"velmora", "1"}, "/one", "token-1"}));
  ASSERT_TRUE(hand_over({{"velmora", "2"}, "/two", "token-2"}));
  ASSERT_TRUE(hand_over({{"velmora", "3"}, "/three", ""}));  // started without a token
  first.ui.drain();
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received[0].args, (std::vector<std::string>{"velmora", "3"}));
  EXPECT_EQ(first.received[0].cwd, "/three");
  EXPECT_EQ(first.received[0].token, "token-2");

  // Once the call has run, the next start gets one of its own, with nothing of the last.
  ASSERT_TRUE(hand_over({{"velmora", "4"}, "/four", ""}));
  ASSERT_TRUE(first.wait_for(2));
  EXPECT_EQ(first.received[1].args, (std::vector<std::string>{"velmora", "4"}));
  EXPECT_EQ(first.received[1].token, "");
}

TEST_F(SingleInstance, OneAttemptWithoutTheLockHandsOverOnlyToAnInstanceThatAnswers) {
  const si::Handover self{{"/usr/bin/velmora", "x"}, "/home", "token"};
  // No one: nothing is made, and the start goes on at once.
  EXPECT_FALSE(si::try_hand_over(id_, self, options_));
  EXPECT_TRUE(fs::is_empty(dir_));

  // A holder of the lock that serves no socket, and a socket left by a killed holder.
  {
    int lock = ::open((dir_ + "/" + id_ + "-sim").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(si::try_hand_over(id_, self, options_));
    ::close(lock);
    auto killed = start_probe(dir_, id_, dir_, {});
    ASSERT_EQ(killed->line(), "primary listening");
    killed->process.kill(SIGKILL);
    EXPECT_EQ(killed->wait_exit(), 128 + SIGKILL);
    EXPECT_FALSE(si::try_hand_over(id_, self, options_));
  }

  // A running instance takes it whole.
  InProcess first;
  auto acquired = si::acquire(id_, {}, first.callback(), first.ui.poster(), options_);
  ASSERT_TRUE(acquired.ok()) << acquired.message();
  EXPECT_TRUE(si::try_hand_over(id_, self, options_));
  ASSERT_TRUE(first.wait_for(1));
  EXPECT_EQ(first.received[0].args, self.args);
  EXPECT_EQ(first.received[0].cwd, self.cwd);
  EXPECT_EQ(first.received[0].token, self.activation_token);
  EXPECT_FALSE(si::try_hand_over("a/b", self, options_));
}

TEST_F(SingleInstance, KilledHolderDoesNotBlockTheNextStart) {
  auto holder = start_probe(dir_, id_, dir_, {});
  ASSERT_EQ(holder->line(), "primary listening");
  holder->process.kill(SIGKILL);
  EXPECT_EQ(holder->wait_exit(), 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(fs::symlink_status(dir_ + "/" + id_ + "-siw")));  // left behind

  InProcess next;
  auto acquired = si::acquire(id_, {}, next.callback(), next.ui.poster(), options_);
  ASSERT_TRUE(acquired.ok()) << acquired.message();
  ASSERT_EQ(acquired->role, si::Role::primary);
  ASSERT_TRUE(acquired->instance->listening());

  auto second = start_probe(dir_, id_, dir_, {"after kill"});
  EXPECT_EQ(second->wait_exit(), 0);
  ASSERT_TRUE(next.wait_for(1));
  EXPECT_EQ(next.received[0].args, probe_argv(id_, {"after kill"}));
}

TEST_F(SingleInstance, HostileConnectionsAreDroppedAndGenuineStartsStillServed) {
  options_.read_timeout = 1500ms;
  options_.max_connections = 3;
  InProcess first;
  auto acquired = si::acquire(id_, {}, first.callback(), first.ui.poster(), options_);
  ASSERT_TRUE(acquired.ok()) << acquired.message();
  const std::string sock = acquired->instance->socket_path();

  std::string oversized = "VSI1" + u32(static_cast<std::uint32_t>(options_.max_message_bytes + 1));
  std::string malformed = "VSI1" + u32(9) + u32(1) + u32(5) + "/";  // field runs past the end
  auto truncated = si::encode_frame({{"never finished"}, "/"}).value();
  truncated.resize(truncated.size() - 3);
  struct Case {
    const char* name;
    std::string bytes;
  } dropped_at_once[] = {
      {"garbage", "GET / HTTP/1.0\r\n\r\n"},
      {"oversized", oversized},
      {"malformed", malformed},
  };
  for (const auto& c : dropped_at_once) {
    int fd = connect_raw(sock);
    ASSERT_GE(fd, 0) << c.name;
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.bytes.size()));
    EXPECT_TRUE(closed_without_answer(fd)) << c.name;
    ::close(fd);
  }

  // Every slot taken by a connection that never finishes: a genuine start waits in the
  // backlog until the time limit frees a slot.
  int silent = connect_raw(sock);
  int silent2 = connect_raw(sock);
  int cut = connect_raw(sock);
  ASSERT_TRUE(silent >= 0 && silent2 >= 0 && cut >= 0);
  ASSERT_EQ(::send(cut, truncated.data(), truncated.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(truncated.size()));
  auto genuine = start_probe(dir_, id_, dir_, {"genuine"});
  EXPECT_EQ(genuine->line(), "secondary");
  EXPECT_EQ(genuine->wait_exit(), 0);
  EXPECT_TRUE(closed_without_answer(silent));
  EXPECT_TRUE(closed_without_answer(silent2));
  EXPECT_TRUE(closed_without_answer(cut));
  for (int fd : {silent, silent2, cut}) ::close(fd);

  ASSERT_TRUE(first.wait_for(1));
  first.ui.drain();
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received[0].args, probe_argv(id_, {"genuine"}));
}

TEST_F(SingleInstance, ConnectionFromAnotherUserIsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  InProcess first;
  auto acquired = si::acquire(id_, {}, first.callback(), first.ui.poster(), options_);
  ASSERT_TRUE(acquired.ok()) << acquired.message();
  const std::string sock = acquired->instance->socket_path();
  // Loosen folder and socket as a careless set-up might: only the peer check is left.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(sock.c_str(), 0666), 0);

  std::string frame = si::encode_frame({{"intruder"}, "/"}).value();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    int fd = connect_raw(sock);
    if (fd < 0) ::_exit(11);
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) ::_exit(0);  // reset: dropped
    ::_exit(closed_without_answer(fd) ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  auto genuine = start_probe(dir_, id_, dir_, {"own user"});
  EXPECT_EQ(genuine->wait_exit(), 0);
  ASSERT_TRUE(first.wait_for(1));
  first.ui.drain();
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received[0].args.back(), "own user");
}

TEST_F(SingleInstance, LockHeldWithoutListenerRunsOnAsOrdinaryInstance) {
  // A holder that has the lock but never serves the socket.
  int lock = ::open((dir_ + "/" + id_ + "-sim").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  options_.connect_timeout = 200ms;
  InProcess self;

  auto acquired = si::acquire(id_, {{"x"}, "/"}, self.callback(), self.ui.poster(), options_);
  ASSERT_TRUE(acquired.ok()) << acquired.message();
  EXPECT_EQ(acquired->role, si::Role::primary);
  EXPECT_FALSE(acquired->instance->listening());
  ::close(lock);
}

TEST_F(SingleInstance, AHandOverAboveTheBoundIsCutToWhatFitsAndStillReachesTheInstance) {
  options_.max_message_bytes = 4096;
  InProcess first;
  auto primary = si::acquire(id_, {{"first"}, "/"}, first.callback(), first.ui.poster(), options_);
  ASSERT_TRUE(primary.ok()) << primary.message();
  ASSERT_EQ(primary->role, si::Role::primary);

  // The program's path and a short argument fit; the long one and all after it do not.
  si::Handover huge{{"/usr/bin/velmora", "short", std::string(5000, 'a'), "after"}, "/home"};
  si::Acquired second;
  std::thread start([&] {
    auto r = si::acquire(id_, huge, first.callback(), first.ui.poster(), options_);
    ASSERT_TRUE(r.ok()) << r.message();
    second = std::move(r).value();
  });
  ASSERT_TRUE(first.wait_for(1));
  start.join();
  EXPECT_EQ(second.role, si::Role::secondary);
  EXPECT_EQ(first.received[0].args, (std::vector<std::string>{"/usr/bin/velmora", "short"}));
  EXPECT_EQ(first.received[0].cwd, "/home");
}

TEST_F(SingleInstance, RefusesUnusableIdentifiersAndFolders) {
  InProcess self;
  auto try_acquire = [&](const std::string& id, const std::string& dir) {
    si::Options o;
    o.runtime_dir = dir;
    return si::acquire(id, {}, self.callback(), self.ui.poster(), o);
  };
  for (const char* id : {"", ".", "..", "a/b", "../escape"}) {
    EXPECT_FALSE(try_acquire(id, dir_).ok()) << '"' << id << '"';
  }

  std::string open_dir = dir_ + "/group-writable";
  fs::create_directory(open_dir);
  ::chmod(open_dir.c_str(), 0770);
  std::string file = dir_ + "/plain-file";
  fs::create_directory(dir_ + "/x");
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  std::string long_dir = dir_ + "/" + std::string(120, 'd');
  fs::create_directory(long_dir);
  ::chmod(long_dir.c_str(), 0700);
  for (const auto& dir : {open_dir, file, dir_ + "/missing", long_dir}) {
    auto r = try_acquire(id_, dir);
    EXPECT_FALSE(r.ok()) << dir;
  }
  if (::geteuid() == 0) {
    std::string foreign = dir_ + "/foreign";
    fs::create_directory(foreign);
    ::chmod(foreign.c_str(), 0700);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    auto r = try_acquire(id_, foreign);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.message(), ::testing::HasSubstr("another user"));
  }
}

TEST(CurrentProcessHandover, TakesTheActivationTokenElseTheStartupIdWhenEitherIsOne) {
  struct Case {
    const char* xdg_token;  // nullptr: unset
    const char* startup_id;
    std::string taken;
  } cases[] = {
      {"wayland-token", nullptr, "wayland-token"},
      {"wayland-token", "x11-id_TIME1", "wayland-token"},
      {nullptr, "x11-id_TIME1", "x11-id_TIME1"},
      {"", "x11-id_TIME1", "x11-id_TIME1"},
      {"bad\ntoken", "x11-id_TIME1", "x11-id_TIME1"},
      {"bad\ntoken", nullptr, ""},
      {nullptr, nullptr, ""},
  };
  auto set = [](const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  for (const auto& c : cases) {
    set("XDG_ACTIVATION_TOKEN", c.xdg_token);
    set("DESKTOP_STARTUP_ID", c.startup_id);
    si::Handover self = si::current_process_handover();
    EXPECT_EQ(self.activation_token, c.taken) << (c.xdg_token ? c.xdg_token : "unset");
    ASSERT_FALSE(self.args.empty());
    EXPECT_EQ(self.cwd, fs::current_path().string());
  }
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  ::unsetenv("DESKTOP_STARTUP_ID");
}

TEST(RuntimeFolder, UsesAPrivateXdgRuntimeDirElseAPrivateFolderInTheUsersCache) {
  test_support::TempDir temp;
  const std::string root = temp.path().string();
  for (const char* dir : {"/runtime", "/open", "/foreign"}) fs::create_directory(root + dir);
  ::chmod((root + "/runtime").c_str(), 0700);
  ::chmod((root + "/open").c_str(), 0777);
  ::chmod((root + "/foreign").c_str(), 0700);
  ::close(::open((root + "/file").c_str(), O_CREAT | O_WRONLY, 0600));
  bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown((root + "/foreign").c_str(), 65534, 65534), 0);
  }
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  const std::string cached = root + "/cache/velmora-instance";

  // A runtime folder that is set but not this user's alone is passed over, with a notice
  // that says why and where the channel goes instead; one that is unset is not worth one.
  struct Case {
    std::optional<std::string> xdg;  // empty: unset
    std::string folder;
    std::string notice;  // a part of it; empty: no notice
  };
  std::vector<Case> cases = {
      {root + "/runtime", root + "/runtime", ""},
      {root + "/open", cached, "writable by other users"},
      {"/tmp", cached, "the runtime folder /tmp is writable by other users"},
      {root + "/missing", cached, "cannot use the runtime folder"},
      {root + "/file", cached, "is not a directory"},
      {"runtime", cached, ""},  // relative: as good as unset
      {std::nullopt, cached, ""},
  };
  if (as_root) cases.push_back({root + "/foreign", cached, "belongs to another user"});
  for (const auto& c : cases) {
    std::string name = c.xdg.value_or("unset");
    if (c.xdg) {
      ::setenv("XDG_RUNTIME_DIR", c.xdg->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    auto found = si::runtime_folder();
    ASSERT_TRUE(found.ok()) << name << ": " << found.message();
    EXPECT_EQ(found->path, c.folder) << name;
    if (c.notice.empty()) {
      EXPECT_EQ(found->notice, "") << name;
    } else {
      EXPECT_THAT(found->notice, ::testing::HasSubstr(c.notice)) << name;
      EXPECT_THAT(found->notice, ::testing::HasSubstr(" uses " + cached + " instead")) << name;
    }
  }
  struct stat st {};
  ASSERT_EQ(::lstat(cached.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  // With no cache folder named, the home folder's is used.
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("XDG_CACHE_HOME");
  ::setenv("HOME", (root + "/home").c_str(), 1);
  auto from_home = si::runtime_folder();
  ASSERT_TRUE(from_home.ok()) << from_home.message();
  EXPECT_EQ(from_home->path, root + "/home/.cache/velmora-instance");
}

TEST(RuntimeFolder, RefusesACacheFolderThatIsNotTheUsersAlone) {
  test_support::TempDir temp;
  const std::string root = temp.path().string();
  // A cache folder that others may write to, or a folder of ours that another user made in
  // it first, is refused rather than shared; a passed-over runtime folder is named too.
  ::setenv("XDG_RUNTIME_DIR", "/tmp", 1);
  ::setenv("XDG_CACHE_HOME", (root + "/open").c_str(), 1);
  fs::create_directory(root + "/open");
  ::chmod((root + "/open").c_str(), 01777);
  auto open = si::runtime_folder();
  ASSERT_FALSE(open.ok());
  EXPECT_THAT(open.message(), ::testing::HasSubstr("the runtime folder /tmp is writable"));
  EXPECT_THAT(open.message(),
              ::testing::HasSubstr("the cache folder " + root + "/open is writable"));
  ::unsetenv("XDG_RUNTIME_DIR");
  if (::geteuid() == 0) {
    ::setenv("XDG_CACHE_HOME", (root + "/taken").c_str(), 1);
    fs::create_directories(root + "/taken/velmora-instance");
    ::chmod((root + "/taken/velmora-instance").c_str(), 0700);
    ASSERT_EQ(::chown((root + "/taken/velmora-instance").c_str(), 65534, 65534), 0);
    auto taken = si::runtime_folder();
    ASSERT_FALSE(taken.ok());
    EXPECT_THAT(taken.message(), ::testing::HasSubstr("another user"));
  }
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
