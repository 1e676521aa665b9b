// What the run call needs of a backend beyond the runtime's operations: the toolkit's start,
// a runtime made with the program's hooks, the configured windows, clean-up steps and the
// event loop. The portable assembly (shell/assembly) drives it; each backend gives one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/builder.h"
#include "shell/runtime.h"
#include "shell/window_spec.h"

namespace shell {

// What the runtime calls of the program, and what it puts into every page.
struct RuntimeHooks {
  PageLoadHook page_load;
  CommandHandler command_handler;
  // The page scripts of the facilities added, in the order they were added.
  std::vector<std::string_view> facility_scripts;
  // What a window shows when its page cannot be shown.
  PageFailureTexts page_failure;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Starts the toolkit; fails when it cannot (no display).
  virtual base::Result<void> start(const ApplicationContext& context) = 0;
  // The runtime of the application; made once, after start.
  virtual std::shared_ptr<Runtime> make_runtime(ApplicationContext context, RuntimeHooks hooks) = 0;
  // Creates a configured window with its web view; on the UI thread.
  virtual base::Result<void> create_window(const WindowSpec& spec) = 0;
  // A step of the clean-up that runs once before the process ends.
  virtual void add_clean_up(std::function<void()> step) = 0;
  // Ends a start whose configured windows or set-up hook failed: the real backend reports
  // the message and ends the process with 101; on the UI thread, while the loop runs.
  virtual void fail_setup(const std::string& message) = 0;
  // Runs the event loop until the application exits, and gives the exit request's code.
  virtual int run_loop() = 0;
};

}  // namespace shell
