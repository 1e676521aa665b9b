// The headless runtime's own life: it ends once its maker lets go, though the program's
// handlers that it keeps hold the application's handle.
#include "shell/headless/headless_runtime.h"

#include <gtest/gtest.h>

#include "shell/dialog.h"

namespace shell::headless {
namespace {

TEST(HeadlessRuntime, EndsWhenItsMakerLetsGoThoughItsHandlersHoldItsHandle) {
  std::weak_ptr<Runtime> weak;
  bool handler_ran = false;
  {
    auto runtime = HeadlessRuntime::create();
    runtime->add_window("main");
    AppHandle app = runtime->handle();
    weak = app.shared_runtime();
    runtime->add_window_event_listener(
        "main", [app, &handler_ran](const WindowEvent&) { handler_ran = true; });
    runtime->set_dialog_responder([app](const MessageDialog&) { return true; });
    (void)runtime->register_global_shortcuts(
        {}, [app](const AppHandle&, const HotKey&, uint32_t, HotKeyState) {});
    (void)runtime->show_dialog_and_wait(new_message_dialog(get_dialog_state(app), "shown"));
    runtime->queue_tasks(true);
    runtime->spawn_async_task([app] {});
    // The handlers work while the maker holds the runtime.
    EXPECT_TRUE(runtime->has_window("main"));
    EXPECT_FALSE(runtime->request_close("main"));
    EXPECT_TRUE(handler_ran);
    EXPECT_FALSE(weak.expired());
  }
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace shell::headless
