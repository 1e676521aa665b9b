// The GTK runtime's processes: programs started for the program (reaped by the main loop
// when they end) and the program started again in place of itself.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>

#include "base/command_line.h"
#include "window.h"

extern char** environ;

namespace shell::gtk {

void GtkRuntime::restart_app() {
  clean_up_before_exit();
  std::vector<std::string> args = base::own_command_line();
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv("/proc/self/exe", argv.data());
  exit_process(1);
}

base::Result<void> GtkRuntime::spawn_process(const ProcessCommand& command) {
  std::vector<std::string> args;
  args.push_back(command.program);
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts in a session of its own, with no signal blocked or ignored that this
  // process blocks or ignores, so it outlives the program as an ordinary process.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, command.program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) return base::make_error("cannot start `" + command.program + "`: " + g_strerror(rc));
  // The main loop reaps the child when it ends, so that no zombie stays behind.
  g_child_watch_add(
      pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return base::ok();
}

}  // namespace shell::gtk
