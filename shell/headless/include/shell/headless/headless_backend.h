// The assembly's backend without a display: its runtime is a headless one, configured
// windows become its records, and the loop runs what was posted until nothing is left.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"
#include "shell/headless/headless_runtime.h"

namespace shell::headless {

class HeadlessBackend : public Backend {
 public:
  base::Result<void> start(const ApplicationContext& context) override;
  std::shared_ptr<Runtime> make_runtime(ApplicationContext context, RuntimeHooks hooks) override;
  base::Result<void> create_window(const WindowSpec& spec) override;
  void add_clean_up(std::function<void()> step) override;
  void fail_setup(const std::string& message) override;
  int run_loop() override;

  // What the assembly did.
  std::shared_ptr<HeadlessRuntime> runtime() const { return runtime_; }
  const RuntimeHooks& hooks() const { return hooks_; }
  const std::vector<WindowSpec>& windows() const { return windows_; }
  const std::optional<std::string>& setup_failure() const { return setup_failure_; }
  // The order of the steps: "start", "runtime", "window <label>", "setup failed", "loop".
  const std::vector<std::string>& steps() const { return steps_; }

 private:
  std::shared_ptr<HeadlessRuntime> runtime_;
  RuntimeHooks hooks_;
  std::vector<WindowSpec> windows_;
  std::vector<std::function<void()>> clean_ups_;
  std::optional<std::string> setup_failure_;
  std::vector<std::string> steps_;
};

}  // namespace shell::headless
