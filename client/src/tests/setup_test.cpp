// The set-up hook: its order, and what a failing step leaves undone.
#include "client/src/setup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/src/shortcut.h"
#include "shell/headless/headless_runtime.h"

namespace {

std::shared_ptr<shell::headless::HeadlessRuntime> runtime_with_main() {
  shell::ApplicationContext context;
  context.package_identity.product_name = "varuvider";
  context.package_identity.package_description = "qirvo游戏";
  static const std::vector<uint8_t> pixels(32 * 32 * 4, 0x7f);
  context.default_window_icon = shell::RgbaIcon{pixels, 32, 32, nullptr};
  auto runtime = shell::headless::HeadlessRuntime::create(std::move(context));
  runtime->add_window("main");
  // The update check must not run here: it is only started.
  runtime->queue_tasks(true);
  return runtime;
}

bool logged(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST(Setup, WiresCloseShortcutsTrayThenTheUpdateCheck) {
  auto runtime = runtime_with_main();
  auto app = runtime->handle();
  ASSERT_TRUE(client::setup_app(app).ok());
  auto log = runtime->log();
  // Where a step stands in the log; a step that is missing fails the test.
  auto at = [&](const std::string& entry) {
    auto found = std::find(log.begin(), log.end(), entry);
    EXPECT_NE(found, log.end()) << "the log holds no `" << entry << "`";
    return found - log.begin();
  };
  EXPECT_LT(at("add_window_event_listener main"), at("register_global_shortcut 170"));
  EXPECT_LT(at("register_global_shortcut 65617"), at("build_tray tray"));
  // The update check waits for the main window's first page, and is then started as a task.
  EXPECT_LT(at("build_tray tray"), at("after_first_page_load main"));
  EXPECT_FALSE(logged(log, "spawn_async_task"));
  runtime->run_pending();
  EXPECT_TRUE(logged(runtime->log(), "spawn_async_task"));
  EXPECT_EQ(runtime->shortcuts().size(), 3u);
  EXPECT_TRUE(runtime->tray().has_value());
  // Closing "main" now raises the prompt instead of closing it.
  EXPECT_TRUE(runtime->request_close("main"));
}

TEST(Setup, NoMainWindowStopsStartUp) {
  auto runtime = shell::headless::HeadlessRuntime::create();
  auto app = runtime->handle();
  auto result = client::setup_app(app);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "main window must exist");
}

TEST(Setup, ARefusedShortcutStopsBeforeTheTray) {
  auto runtime = runtime_with_main();
  runtime->fail("register_global_shortcut", "114", "the key is taken");
  auto app = runtime->handle();
  auto result = client::setup_app(app);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "the key is taken");
  EXPECT_FALSE(runtime->tray().has_value());
  EXPECT_FALSE(logged(runtime->log(), "after_first_page_load main"));
}

TEST(Setup, AnIconThatCannotBeBuiltDoesNotStopStartUp) {
  auto runtime = runtime_with_main();
  runtime->fail("build_tray", "tray", "no tray host");
  auto app = runtime->handle();
  ASSERT_TRUE(client::setup_app(app).ok());
  EXPECT_TRUE(logged(runtime->log(), "after_first_page_load main"));
}

}  // namespace
