// The close prompt of "main": the refused close, the prompt's content, and both answers.
#include "client/src/close_prompt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "program_fixture.h"
#include "tests/support/wait.h"

namespace client {
namespace {

using testing::ProgramTest;
using Log = std::vector<std::string>;

// Dialogs that stay open until the test answers them, one by one, as a user would.
class OpenPrompts {
 public:
  explicit OpenPrompts(shell::headless::HeadlessRuntime& runtime) {
    runtime.set_dialog_responder([this](const shell::MessageDialog&) {
      std::unique_lock lock(mutex_);
      const size_t mine = shown_++;
      changed_.notify_all();
      changed_.wait(lock, [&] { return answers_.size() > mine; });
      return answers_[mine];
    });
  }
  // Waits until `count` prompts are open or have been answered.
  bool wait_shown(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, test_support::kPatience, [&] { return shown_ >= count; });
  }
  // Answers the oldest prompt still open.
  void answer(bool minimize) {
    std::lock_guard lock(mutex_);
    answers_.push_back(minimize);
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t shown_ = 0;
  std::vector<bool> answers_;
};

class ClosePromptTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    runtime->add_window("newwindow");
    runtime->add_window("aHR0cHM6Ly93d3cu");
    runtime->add_window_event_listener(
        "main", [handle = shell::clone_app_handle(*app)](const shell::WindowEvent& event) {
          on_main_window_event(handle, event);
        });
    runtime->clear_log();
  }
  // Waits for the effects of a prompt thread: its last step is either the exit or a hide.
  bool wait_for(const std::function<bool()>& done) { return test_support::eventually(done); }
};

TEST_F(ClosePromptTest, OnlyACloseRequestIsActedOn) {
  using Kind = shell::WindowEvent::Kind;
  for (Kind kind : {Kind::destroyed, Kind::focused, Kind::unfocused, Kind::resized, Kind::moved})
    on_main_window_event(*app, shell::WindowEvent{kind, nullptr});
  EXPECT_EQ(log(), Log{});
}

TEST_F(ClosePromptTest, CloseRequestKeepsMainOpenAndAsksWithTheProductName) {
  OpenPrompts prompts(*runtime);
  EXPECT_TRUE(runtime->request_close("main"));  // prevented
  ASSERT_TRUE(prompts.wait_shown(1));
  EXPECT_TRUE(runtime->window("main").visible);

  const shell::MessageDialog dialog = runtime->dialogs().at(0);
  EXPECT_EQ(dialog.title, "varuvider");
  EXPECT_EQ(dialog.message, "确认要关闭该应用吗?");
  EXPECT_EQ(dialog.message.back(), '?');  // the ASCII question mark, not the full-width one
  EXPECT_EQ(dialog.kind, shell::MessageDialogKind::info);
  EXPECT_EQ(dialog.buttons.kind, shell::MessageDialogButtons::Kind::ok_cancel_custom);
  EXPECT_EQ(dialog.buttons.accept_label, "最小化到系统托盘");
  EXPECT_EQ(dialog.buttons.decline_label, "关闭应用");
  EXPECT_FALSE(dialog.parent.has_value());

  prompts.answer(true);
  EXPECT_TRUE(wait_for([&] { return !runtime->window("main").visible; }));
}

TEST_F(ClosePromptTest, MinimizingHidesEveryWindowAndClosesNone) {
  runtime->answer_dialogs({true});
  confirm_close(*app);
  for (const char* label : {"main", "newwindow", "aHR0cHM6Ly93d3cu"})
    EXPECT_FALSE(runtime->window(label).visible) << label;
  EXPECT_EQ(runtime->window_labels().size(), 3u);
  EXPECT_FALSE(runtime->exit_code().has_value());
}

TEST_F(ClosePromptTest, QuittingClosesTheOtherWindowsBeforeExitingWithZero) {
  runtime->queue_tasks(true);  // close requests wait in the event loop, as they do for real
  runtime->answer_dialogs({false});
  confirm_close(*app);
  Log closes_and_exit;
  for (const auto& entry : log())
    if (entry.starts_with("close_window") || entry.starts_with("exit_app"))
      closes_and_exit.push_back(entry);
  EXPECT_EQ(closes_and_exit,
            (Log{"close_window aHR0cHM6Ly93d3cu", "close_window newwindow", "exit_app 0"}));
  EXPECT_EQ(runtime->exit_code(), 0);
  runtime->run_pending();
  EXPECT_EQ(runtime->window_labels(), Log{"main"});
}

TEST_F(ClosePromptTest, ADismissedOrUnshownPromptQuitsToo) {
  // With no answer scripted the headless dialog answers false, as Esc, the close box and a
  // dialog that cannot be shown do.
  confirm_close(*app);
  EXPECT_EQ(runtime->exit_code(), 0);
  EXPECT_EQ(runtime->window_labels(), Log{"main"});
}

TEST_F(ClosePromptTest, FailedWindowOperationsDoNotStopTheOthersOrTheExit) {
  runtime->fail("hide_window", "aHR0cHM6Ly93d3cu", "gone");
  runtime->answer_dialogs({true});
  confirm_close(*app);
  EXPECT_FALSE(runtime->window("main").visible);
  EXPECT_FALSE(runtime->window("newwindow").visible);

  runtime->fail("close_window", "aHR0cHM6Ly93d3cu", "gone");
  runtime->answer_dialogs({false});
  confirm_close(*app);
  EXPECT_FALSE(runtime->has_window("newwindow"));
  EXPECT_EQ(runtime->exit_code(), 0);
}

TEST_F(ClosePromptTest, AWindowOpenedWhileThePromptIsOpenIsIncluded) {
  runtime->set_dialog_responder([&](const shell::MessageDialog&) {
    runtime->add_window("late");
    return true;
  });
  confirm_close(*app);
  EXPECT_FALSE(runtime->window("late").visible);
}

TEST_F(ClosePromptTest, TwoPromptsAtOnceAreAnsweredEachByItself) {
  OpenPrompts prompts(*runtime);
  EXPECT_TRUE(runtime->request_close("main"));
  EXPECT_TRUE(runtime->request_close("main"));
  ASSERT_TRUE(prompts.wait_shown(2));

  prompts.answer(true);
  ASSERT_TRUE(wait_for([&] { return !runtime->window("newwindow").visible; }));
  EXPECT_FALSE(runtime->window("main").visible);
  EXPECT_FALSE(runtime->exit_code().has_value());  // the second prompt is still open

  prompts.answer(false);
  ASSERT_TRUE(wait_for([&] { return runtime->exit_code().has_value(); }));
  EXPECT_EQ(runtime->exit_code(), 0);
  EXPECT_TRUE(runtime->has_window("main"));
}

}  // namespace
}  // namespace client
