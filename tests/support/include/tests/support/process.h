// A child process for tests: started from an argument array, its output collected, its input
// on a pipe when asked for, waited on with a bound, and ended when the test is done.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// How a child starts, beyond its arguments.
struct ProcessOptions {
  // Added to the environment of this process; a name given here replaces its value there.
  std::map<std::string, std::string> env;
  // The child's working folder; empty for this process's own.
  std::filesystem::path cwd;
  // The child's standard input on a pipe that stays open until close_input(); without it the
  // child shares this process's input.
  bool with_input = false;
  // Whether the child's error output joins the collected output; else it goes where this
  // process's does.
  bool merge_errors = true;
};

class Process {
 public:
  // Starts `argv` with the environment of this process plus `env`.
  Process(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
  Process(std::vector<std::string> argv, ProcessOptions options);
  // Ends the child if it still runs: a child with an input pipe first sees its input end, then
  // SIGTERM, then SIGKILL.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the child's output holds `text`.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds bound);
  std::string output() const;
  // The next line of output that no call took yet, without its end of line; nothing when no
  // whole line came within the bound or the output ended first.
  std::optional<std::string> next_line(std::chrono::milliseconds bound);
  // Ends the child's input (see ProcessOptions::with_input).
  void close_input();
  // The exit status once the child ended (the code, or 128 + signal), within the bound. Once
  // it is known, the output holds what the child wrote: its exit alone does not mean that
  // the reader has caught up, so the end of the output is awaited too (for a few seconds,
  // as long as nothing the child started keeps it open).
  std::optional<int> wait_exit(std::chrono::milliseconds bound);
  void kill(int signal);

 private:
  void read_loop(int fd);
  void wait_loop();

  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  std::thread waiter_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  size_t lines_taken_ = 0;  // where the output not yet taken by next_line() begins
  std::optional<int> status_;
  bool output_closed_ = false;
};

// Runs a command to its end and gives its exit code and output.
struct Finished {
  int code;
  std::string output;
};
Finished run_to_end(std::vector<std::string> argv, std::chrono::milliseconds bound);

// The processes below `ancestor` (children, their children, ...) whose name begins with
// `name`: the web engine's processes, which its sandbox starts a few levels down.
std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& name);

}  // namespace test_support
