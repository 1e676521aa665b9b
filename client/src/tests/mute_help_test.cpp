// The mute flag's flip and the help dialog's exact content.
#include "client/src/mute_help.h"

#include <gtest/gtest.h>

#include "program_fixture.h"

namespace client {
namespace {

class RecordingWebview : public shell::NativeWebview {
 public:
  explicit RecordingWebview(bool fails) : fails_(fails) {}
  base::Result<void> set_muted(bool muted) override {
    calls.push_back(muted);
    if (fails_) return base::make_error("engine offers no muted state");
    return base::ok();
  }
  std::vector<bool> calls;

 private:
  bool fails_;
};

TEST(ToggleMute, SetsTheFlippedStateAndKeepsItWhenTheEngineFails) {
  const bool start = is_muted();
  RecordingWebview failing(true);
  toggle_mute(failing);
  EXPECT_EQ(is_muted(), !start);  // the flag moves even though the engine refused
  RecordingWebview working(false);
  toggle_mute(working);
  EXPECT_EQ(is_muted(), start);
  EXPECT_EQ(failing.calls, std::vector<bool>{!start});
  EXPECT_EQ(working.calls, std::vector<bool>{start});
}

TEST(ToggleMute, FlipsConsistentlyFromManyThreads) {
  const bool start = is_muted();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      RecordingWebview webview(false);
      for (int i = 0; i < 1001; ++i) toggle_mute(webview);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(is_muted(), start);  // 8 x 1001 flips is an even number
}

TEST(ShowHelp, ShowsTheFixedTextUnderItsOwnTitle) {
  auto runtime = shell::headless::HeadlessRuntime::create(testing::make_context());
  show_help(runtime->handle());
  ASSERT_EQ(runtime->dialogs().size(), 1u);
  const shell::MessageDialog dialog = runtime->dialogs().at(0);
  EXPECT_EQ(dialog.title, "使用帮助");
  EXPECT_EQ(dialog.message,
            "1.F11键进入全屏/Esc键取消全屏. \n 2.Alt + ← 返回上一页. \n 3.按Ctrl+R键刷新游戏.");
  EXPECT_EQ(dialog.kind, shell::MessageDialogKind::info);
  EXPECT_EQ(dialog.buttons.kind, shell::MessageDialogButtons::Kind::ok);
  EXPECT_FALSE(dialog.parent.has_value());
}

}  // namespace
}  // namespace client
