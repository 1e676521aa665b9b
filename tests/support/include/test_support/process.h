// A child process for tests: started from an argument array, its output collected, waited
// on with a bound, and ended when the test is done.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class Process {
 public:
  // Starts `argv` with the environment of this process plus `env`.
  Process(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
  ~Process();  // ends the child (SIGTERM, then SIGKILL) if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the child's output (stdout and stderr together) holds `text`.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds bound);
  std::string output() const;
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
  std::thread reader_;
  std::thread waiter_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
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

// Waits until `condition` holds, polling it, within the bound.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound);

// A private folder that is removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace test_support
