// The web engine's sandbox: a probe of bubblewrap with the engine's binds before the engine is
// asked for it, and the web context set up with the sandbox where the probe passes.
#include "web_sandbox.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace shell::gtk {

namespace {

// The most of the probe's error output that is kept for the report.
constexpr size_t kMaxReport = 4096;

std::string first_line(std::string text) {
  text.resize(std::min(text.size(), kMaxReport));
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Runs `argv` with its output silenced, within `bound`: its exit status and its error output,
// or why it did not start or end. On a main context of its own, so that any thread may run it.
struct Ran {
  int status = 0;
  std::string errors;
};
base::Result<Ran> run_bounded(const std::vector<std::string>& args,
                              std::chrono::milliseconds bound) {
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  g_autoptr(GSubprocess) child = g_subprocess_newv(
      argv.data(),
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                       G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error);
  if (!child) {
    std::string why = args.front() + " cannot be started: " + error->message;
    g_error_free(error);
    return base::make_error(why);
  }

  g_autoptr(GMainContext) context = g_main_context_new();
  g_main_context_push_thread_default(context);
  struct Wait {
    bool done = false;
    bool timed_out = false;
    std::string errors;
  } wait;
  g_autoptr(GCancellable) cancel = g_cancellable_new();
  g_subprocess_communicate_utf8_async(
      child, nullptr, cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        char* errors = nullptr;
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, nullptr, &errors,
                                                 nullptr) &&
            errors)
          w->errors = errors;
        g_free(errors);
        w->done = true;
      },
      &wait);
  GSource* timer = g_timeout_source_new(guint(bound.count()));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        static_cast<Wait*>(data)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      &wait, nullptr);
  g_source_attach(timer, context);
  while (!wait.done) {
    g_main_context_iteration(context, TRUE);
    if (wait.timed_out && !g_cancellable_is_cancelled(cancel)) {
      g_subprocess_force_exit(child);
      g_cancellable_cancel(cancel);
    }
  }
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(context);
  if (wait.timed_out) {
    (void)g_subprocess_wait(child, nullptr, nullptr);
    return base::make_error(args.front() + " did not finish within " +
                            std::to_string(bound.count()) + " ms");
  }
  return Ran{g_subprocess_get_status(child), std::move(wait.errors)};
}

}  // namespace

base::Result<void> probe_web_sandbox(const SandboxHelpers& helpers,
                                     const web_engine::SandboxUser& user) {
  // Checked first, so that a missing helper is named rather than seen as a failed start.
  for (const std::string* helper : {&helpers.bubblewrap, &helpers.dbus_proxy}) {
    if (access(helper->c_str(), X_OK) != 0) {
      const int error = errno;
      return base::make_error(*helper + " cannot be run: " + g_strerror(error));
    }
  }

  // The engine's namespaces, a root of the sandbox's own with the system's files, the user's
  // binds as the engine makes them, and the bus proxy, which the engine starts inside one
  // first, as the program that runs there.
  std::vector<std::string> args = {helpers.bubblewrap, "--unshare-all", "--die-with-parent"};
  for (const char* system : {"/usr", "/etc", "/lib", "/lib64", "/bin", "/sbin"})
    args.insert(args.end(), {"--ro-bind-try", system, system});
  args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
  for (std::string& arg : web_engine::sandbox_bind_arguments(user)) args.push_back(std::move(arg));
  args.insert(args.end(), {"--", helpers.dbus_proxy, "--version"});

  auto ran = run_bounded(args, helpers.bound);
  if (!ran) return ran.error();
  const int status = ran->status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return base::ok();
  std::string why = first_line(ran->errors);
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

bool enable_web_sandbox(WebKitWebContext* context, const std::string& data_folder) {
  // One probe and at most one report per process, however many contexts it makes.
  static const bool can_start = [&data_folder] {
    start_web_sandbox_probe();
    std::shared_future<base::Result<void>> answer;
    {
      std::lock_guard lock(probe_mutex);
      answer = probe_answer;
    }
    base::Result<void> probed = answer.get();
    // The engine also binds the data folder's media-keys folder, when there is one.
    if (probed) probed = web_engine::check_bindable(data_folder + "/mediakeys/v1");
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
