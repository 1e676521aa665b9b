// The run call without a display: the configured windows become records and the set-up hook
// runs once; there is no event loop to wait on, so the call then returns.
#include "shell/builder.h"
#include "shell/headless/headless_runtime.h"

namespace shell {

base::Result<void> run_app(AppBuilder builder, ApplicationContext context) {
  auto runtime = headless::HeadlessRuntime::create(std::move(context));
  for (const auto& window : runtime->context().config.windowList)
    if (window.create)
      runtime->add_window(window.label, [&](auto& state) { state.title = window.title; });
  auto app = runtime->handle();
  if (builder.setup_hook) {
    if (auto ran = builder.setup_hook(app); !ran.ok())
      return base::make_error("error encountered during setup hook: " + ran.message());
  }
  return base::ok();
}

}  // namespace shell
