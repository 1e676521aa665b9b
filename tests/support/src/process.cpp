// A child process for tests.
#include "tests/support/process.h"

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
#include <utility>

extern char** environ;

namespace test_support {

namespace {

ProcessOptions with_env(std::map<std::string, std::string> env) {
  ProcessOptions options;
  options.env = std::move(env);
  return options;
}

}  // namespace

Process::Process(std::vector<std::string> argv, std::map<std::string, std::string> env)
    : Process(std::move(argv), with_env(std::move(env))) {}

Process::Process(std::vector<std::string> argv, ProcessOptions options) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (auto& [k, v] : options.env) merged[k] = v;
  std::vector<std::string> env_text;
  for (auto& [k, v] : merged) env_text.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  int output_fds[2];
  int input_fds[2] = {-1, -1};
  if (pipe2(output_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.with_input && pipe2(input_fds, O_CLOEXEC) != 0) {
    close(output_fds[0]);
    close(output_fds[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output_fds[1], 1);
  if (options.merge_errors) posix_spawn_file_actions_adddup2(&actions, output_fds[1], 2);
  if (options.with_input) posix_spawn_file_actions_adddup2(&actions, input_fds[0], 0);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that ending it ends what it started too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  int error = posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(output_fds[1]);
  if (options.with_input) close(input_fds[0]);
  if (error != 0) {
    close(output_fds[0]);
    if (options.with_input) close(input_fds[1]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  input_ = input_fds[1];
  reader_ = std::thread([this, fd = output_fds[0]] { read_loop(fd); });
  waiter_ = std::thread([this] { wait_loop(); });
}

Process::~Process() {
  // A child that ends with its input ends that way first; one that does not is ended.
  if (input_ >= 0) {
    close_input();
    wait_exit(std::chrono::seconds(5));
  }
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

void Process::close_input() {
  if (input_ >= 0) close(std::exchange(input_, -1));
}

std::optional<std::string> Process::next_line(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  auto end = std::string::npos;
  changed_.wait_for(lock, bound, [&] {
    end = output_.find('\n', lines_taken_);
    return end != std::string::npos || output_closed_;
  });
  if (end == std::string::npos) return std::nullopt;
  std::string line = output_.substr(lines_taken_, end - lines_taken_);
  lines_taken_ = end + 1;
  return line;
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

std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& name) {
  // Each process's parent and name, from /proc/<pid>/stat: "pid (name) state ppid ...".
  std::map<pid_t, std::pair<pid_t, std::string>> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends while it is read is simply left out: reading its stat then fails
    // with ESRCH, which the stream reports by throwing.
    std::string stat;
    try {
      std::ifstream in(entry.path() / "stat");
      stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;
    }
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
