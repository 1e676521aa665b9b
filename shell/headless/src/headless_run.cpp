// The assembly's backend without a display, and the run call of the programs that are built
// with it (the program's unit tests): the assembly over it, returning when its loop is done.
#include "shell/assembly/assembly.h"
#include "shell/builder.h"
#include "shell/channel/channel.h"
#include "shell/headless/headless_backend.h"

namespace shell {

namespace headless {

base::Result<void> HeadlessBackend::start(const ApplicationContext&) {
  steps_.push_back("start");
  return base::ok();
}

std::shared_ptr<Runtime> HeadlessBackend::make_runtime(ApplicationContext context,
                                                       RuntimeHooks hooks) {
  steps_.push_back("runtime");
  hooks_ = std::move(hooks);
  runtime_ = HeadlessRuntime::create(std::move(context));
  return runtime_;
}

base::Result<void> HeadlessBackend::create_window(const WindowSpec& spec) {
  steps_.push_back("window " + spec.label);
  auto fits = channel::check_new_window(spec.label, spec.parent, [this](std::string_view open) {
    return runtime_->has_window(open);
  });
  if (!fits) return fits;
  windows_.push_back(spec);
  runtime_->add_window(spec.label, [&](auto& state) { state.title = spec.title; });
  return base::ok();
}

void HeadlessBackend::add_clean_up(std::function<void()> step) {
  clean_ups_.push_back(std::move(step));
}

void HeadlessBackend::fail_setup(const std::string& message) {
  steps_.push_back("setup failed");
  setup_failure_ = message;
}

int HeadlessBackend::run_loop() {
  steps_.push_back("loop");
  runtime_->run_pending();
  for (auto& step : clean_ups_) step();
  clean_ups_.clear();
  return runtime_->exit_code().value_or(0);
}

}  // namespace headless

base::Result<void> run_app(AppBuilder builder, ApplicationContext context) {
  headless::HeadlessBackend backend;
  auto outcome = assemble_and_run(backend, std::move(builder), std::move(context));
  if (!outcome) return outcome.error();
  if (backend.setup_failure()) return base::make_error(*backend.setup_failure());
  return base::ok();
}

}  // namespace shell
