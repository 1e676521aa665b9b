// A child process for tests.
#include "test_support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace test_support {

Process::Process(std::vector<std::string> argv, std::map<std::string, std::string> env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> env_text;
  for (auto& [k, v] : merged) env_text.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that ending it ends what it started too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  int error = posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  reader_ = std::thread([this, fd = pipe_fds[0]] { read_loop(fd); });
  waiter_ = std::thread([this] { wait_loop(); });
}

Process::~Process() {
  bool ended;
  {
    std::lock_guard lock(mutex_);
    ended = status_.has_value();
  }
  if (!ended) {
    kill(SIGTERM);
    if (!wait_exit(std::chrono::seconds(5))) {
      kill(SIGKILL);
      wait_exit(std::chrono::seconds(5));
    }
  }
  // Helpers the child started may still hold its output open: end its whole group.
  ::kill(-pid_, SIGKILL);
  if (waiter_.joinable()) waiter_.join();
  if (reader_.joinable()) reader_.join();
}

void Process::read_loop(int fd) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    output_.append(buf, size_t(n));
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard lock(mutex_);
  output_closed_ = true;
  changed_.notify_all();
}

void Process::wait_loop() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(mutex_);
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  changed_.notify_all();
}

bool Process::wait_for_output(const std::string& text, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] {
    return output_.find(text) != std::string::npos || output_closed_;
  }) && output_.find(text) != std::string::npos;
}

std::string Process::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::optional<int> Process::wait_exit(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, bound, [&] { return status_.has_value(); });
  if (status_) changed_.wait_for(lock, std::chrono::seconds(5), [&] { return output_closed_; });
  return status_;
}

void Process::kill(int signal) {
  if (pid_ > 0) ::kill(-pid_, signal);
}

Finished run_to_end(std::vector<std::string> argv, std::chrono::milliseconds bound) {
  Process p(std::move(argv));
  auto code = p.wait_exit(bound);
  return Finished{code.value_or(-1), p.output()};
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TempDir::TempDir() {
  char pattern[] = "/tmp/velmora-test.XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& name) {
  // Each process's parent and name, from /proc/<pid>/stat: "pid (name) state ppid ...".
  std::map<pid_t, std::pair<pid_t, std::string>> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
      continue;
    pid_t parent = std::atoi(stat.c_str() + close + 4);
    processes[std::stoi(id)] = {parent, stat.substr(open + 1, close - open - 1)};
  }
  std::vector<pid_t> found;
  for (const auto& [pid, info] : processes) {
    if (info.second.rfind(name, 0) != 0) continue;
    for (pid_t up = info.first; up > 1; up = processes.count(up) ? processes[up].first : 0) {
      if (up == ancestor) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

}  // namespace test_support
