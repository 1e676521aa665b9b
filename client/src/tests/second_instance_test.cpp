// A second start brings "main" forward; failures and other windows are left alone.
#include "client/src/second_instance.h"

#include <gtest/gtest.h>

#include "shell/headless/headless_runtime.h"

namespace {

using Log = std::vector<std::string>;

TEST(SecondInstance, ShowsRestoresAndFocusesMainOnly) {
  auto runtime = shell::headless::HeadlessRuntime::create();
  runtime->add_window("main", [](auto& w) {
    w.visible = false;
    w.minimized = true;
  });
  runtime->add_window("newwindow", [](auto& w) { w.visible = false; });
  client::on_second_instance(runtime->handle(), {"--x", "a b", ""}, "/tmp");
  EXPECT_EQ(runtime->log(), (Log{"get_webview_window main", "show_window main",
                                 "unminimize_window main", "set_window_focus main"}));
  EXPECT_TRUE(runtime->window("main").visible);
  EXPECT_FALSE(runtime->window("main").minimized);
  EXPECT_FALSE(runtime->window("newwindow").visible);
}

TEST(SecondInstance, EachFailedStepIsIgnored) {
  for (std::string failing : {"show_window", "unminimize_window", "set_window_focus"}) {
    auto runtime = shell::headless::HeadlessRuntime::create();
    runtime->add_window("main");
    runtime->fail(failing, "main");
    client::on_second_instance(runtime->handle(), {}, "");
    EXPECT_EQ(runtime->log(), (Log{"get_webview_window main", "show_window main",
                                   "unminimize_window main", "set_window_focus main"}))
        << failing;
  }
}

TEST(SecondInstance, NoMainWindowDoesNothing) {
  auto runtime = shell::headless::HeadlessRuntime::create();
  runtime->add_window("other");
  client::on_second_instance(runtime->handle(), {}, "");
  EXPECT_EQ(runtime->log(), (Log{"get_webview_window main"}));
}

}  // namespace
