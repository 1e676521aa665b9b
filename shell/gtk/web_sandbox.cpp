// The web engine's sandbox: a probe of bubblewrap before the engine is asked for it, and the
// web context set up with the sandbox where the probe passes.
#include "web_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace shell::gtk {

namespace {

// The most of the probe's error output that is kept for the report.
constexpr size_t kMaxReport = 4096;

std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

base::Result<void> probe_web_sandbox(const SandboxHelpers& helpers) {
  // Checked first, so that a missing helper is named rather than seen as a failed start.
  for (const std::string* helper : {&helpers.bubblewrap, &helpers.dbus_proxy}) {
    if (access(helper->c_str(), X_OK) != 0) {
      const int error = errno;
      return base::make_error(*helper + " cannot be run: " + g_strerror(error));
    }
  }

  // The same namespaces and mounts as the engine's own sandbox, with the bus proxy, which the
  // engine starts inside one first, as the program that runs there.
  std::vector<std::string> args = {helpers.bubblewrap,
                                   "--unshare-all",
                                   "--die-with-parent",
                                   "--ro-bind",
                                   "/",
                                   "/",
                                   "--proc",
                                   "/proc",
                                   "--dev",
                                   "/dev",
                                   "--",
                                   helpers.dbus_proxy,
                                   "--version"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    const int error = errno;
    return base::make_error(std::string("cannot make a pipe: ") + g_strerror(error));
  }
  Fd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  Fd null_fd(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_fd.get() < 0) {
    const int error = errno;
    return base::make_error(std::string("cannot open /dev/null: ") + g_strerror(error));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, null_fd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return base::make_error(helpers.bubblewrap + " cannot be started: " + g_strerror(spawned));
  write_end.reset();

  // Its error output is read until it closes, within the bound.
  std::string report;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + helpers.bound;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd watch{read_end.get(), POLLIN, 0};
    int ready = poll(&watch, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char buffer[512];
    ssize_t got = read(read_end.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (report.size() < kMaxReport) report.append(buffer, size_t(got));
  }
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  if (timed_out)
    return base::make_error(helpers.bubblewrap + " did not finish within " +
                            std::to_string(helpers.bound.count()) + " ms");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return base::ok();
  std::string why = first_line(report);
  if (why.empty())
    why = WIFEXITED(status) ? "it ended with status " + std::to_string(WEXITSTATUS(status))
                            : "it ended on signal " + std::to_string(WTERMSIG(status));
  return base::make_error("bubblewrap cannot make the sandbox here: " + why);
}

namespace {

std::mutex probe_mutex;
std::shared_future<base::Result<void>> probe_answer;

}  // namespace

void start_web_sandbox_probe() {
  std::lock_guard lock(probe_mutex);
  if (probe_answer.valid()) return;
  std::promise<base::Result<void>> answer;
  probe_answer = answer.get_future().share();
  // Detached, so that a process that ends before it asks for the answer does not wait.
  std::thread([answer = std::move(answer)]() mutable {
    answer.set_value(probe_web_sandbox());
  }).detach();
}

bool enable_web_sandbox(WebKitWebContext* context) {
  // One probe and at most one report per process, however many contexts it makes.
  static const bool can_start = [] {
    start_web_sandbox_probe();
    std::shared_future<base::Result<void>> answer;
    {
      std::lock_guard lock(probe_mutex);
      answer = probe_answer;
    }
    const base::Result<void>& probed = answer.get();
    if (!probed)
      std::fprintf(stderr, "The web pages run without their sandbox: %s\n",
                   probed.message().c_str());
    return probed.ok();
  }();
  if (!can_start) return false;
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  return true;
}

}  // namespace shell::gtk
