// The headless runtime's own life: it ends once its maker lets go, though the program's
// handlers that it keeps hold the application's handle.
#include "shell/headless/headless_runtime.h"

#include <gtest/gtest.h>

#include <optional>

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

// A handle that outlives the maker (one that a thread of the program holds, say) keeps the
// runtime up only while it lives, whatever is handed over meanwhile.
TEST(HeadlessRuntime, WhatIsHandedOverAfterTheMakerLetGoDoesNotKeepItAlive) {
  std::weak_ptr<Runtime> weak;
  std::optional<AppHandle> late;
  {
    auto runtime = HeadlessRuntime::create();
    runtime->add_window("main");
    runtime->queue_tasks(true);
    late = runtime->handle();
    weak = late->shared_runtime();
  }
  ASSERT_FALSE(weak.expired());
  {
    auto runtime = std::static_pointer_cast<HeadlessRuntime>(late->shared_runtime());
    AppHandle app = *late;
    runtime->add_window_event_listener("main", [app](const WindowEvent&) {});
    runtime->set_dialog_responder([app](const MessageDialog&) { return true; });
    (void)runtime->register_global_shortcuts(
        {}, [app](const AppHandle&, const HotKey&, uint32_t, HotKeyState) {});
    EXPECT_FALSE(runtime->show_dialog_and_wait(new_message_dialog(get_dialog_state(app), "late")));
    runtime->spawn_async_task([app] {});
  }
  late.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace shell::headless
