// The three global shortcuts: registration order and refusals, and what a press does to "main".
#include "client/src/shortcut.h"

#include <gtest/gtest.h>

#include "program_fixture.h"

namespace client {
namespace {

using testing::ProgramTest;
using Log = std::vector<std::string>;
using shell::HotKeyState;

class ShortcutTest : public ProgramTest {
 protected:
  // A press through the handler that registration installed, as the facility delivers it.
  void press(const shell::HotKey& key, HotKeyState state = HotKeyState::Pressed) {
    runtime->clear_log();
    auto handler = runtime->shortcut_handler();
    ASSERT_TRUE(handler);
    handler(*app, key, key.id, state);
  }
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(register_shortcuts(*app).ok());
  }
};

TEST_F(ShortcutTest, RegistersF11EscapeAndAltRightInThatOrder) {
  const auto keys = runtime->shortcuts();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], (shell::HotKey{0, 170, 170}));
  EXPECT_EQ(keys[1], (shell::HotKey{0, 114, 114}));
  EXPECT_EQ(keys[2], (shell::HotKey{0x1, 81, 0x10051}));
}

TEST(ShortcutRegistration, StopsAtTheFirstRefusalAndReturnsItsError) {
  auto runtime = shell::headless::HeadlessRuntime::create(testing::make_context());
  runtime->fail("register_global_shortcut", "114", "Escape is held by another program");
  auto result = register_shortcuts(runtime->handle());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "Escape is held by another program");
  EXPECT_EQ(runtime->shortcuts(), std::vector<shell::HotKey>{kFullScreenHotKey});
}

// What each press asks of "main" after its two questions, over its states and failures.
TEST_F(ShortcutTest, PressesActOnMainByItsStates) {
  const Log questions = {"get_webview_window main", "is_window_maximizable main",
                         "is_window_full_screen main"};
  auto then = [&](Log rest) {
    Log all = questions;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  struct Case {
    const char* name;
    shell::HotKey key;
    bool maximizable, full_screen;
    const char* failing;  // a question that fails, or null
    Log calls;
  };
  const std::vector<Case> cases = {
      {"F11 enters", kFullScreenHotKey, true, false, nullptr,
       then({"set_window_focus main", "set_window_full_screen main true"})},
      {"F11 leaves", kFullScreenHotKey, true, true, nullptr,
       then({"set_window_focus main", "set_window_full_screen main false"})},
      {"F11 not maximizable", kFullScreenHotKey, false, false, nullptr, questions},
      {"F11 maximizable question fails", kFullScreenHotKey, true, true, "is_window_maximizable",
       questions},
      {"F11 full-screen question fails counts as windowed", kFullScreenHotKey, true, true,
       "is_window_full_screen",
       then({"set_window_focus main", "set_window_full_screen main true"})},
      {"Escape in full screen", kLeaveFullScreenHotKey, true, true, nullptr,
       then({"set_window_focus main", "set_window_full_screen main false"})},
      {"Escape already windowed", kLeaveFullScreenHotKey, true, false, nullptr,
       then({"set_window_focus main", "set_window_full_screen main false"})},
      {"Escape not maximizable", kLeaveFullScreenHotKey, false, true, nullptr, questions},
      {"Alt+Right goes back", kBackHotKey, true, false, nullptr,
       then({"run_script_in_page main window.history.back();\r\n"})},
      {"Alt+Right not maximizable", kBackHotKey, false, true, "is_window_maximizable",
       then({"run_script_in_page main window.history.back();\r\n"})},
  };
  for (const auto& c : cases) {
    runtime->update_window("main", [&](auto& w) {
      w.maximizable = c.maximizable;
      w.full_screen = c.full_screen;
    });
    if (c.failing) runtime->fail(c.failing, "main");
    press(c.key);
    EXPECT_EQ(log(), c.calls) << c.name;
  }
}

TEST_F(ShortcutTest, ReleasesAndAMissingMainWindowDoNothing) {
  for (const auto& key : {kFullScreenHotKey, kLeaveFullScreenHotKey, kBackHotKey}) {
    press(key, HotKeyState::Released);
    EXPECT_EQ(log(), Log{});
  }
  runtime->remove_window("main");
  press(kFullScreenHotKey);
  EXPECT_EQ(log(), Log{"get_webview_window main"});
}

TEST_F(ShortcutTest, AFailedFocusStillTogglesFullScreen) {
  runtime->fail("set_window_focus", "main");
  press(kFullScreenHotKey);
  EXPECT_TRUE(runtime->window("main").full_screen);
}

TEST_F(ShortcutTest, OnlyTheWholeBackRecordGoesBack) {
  // Same key with other modifiers, or the same id with another key: not the back shortcut.
  for (const shell::HotKey key :
       {shell::make_hot_key(0, shell::keys::kArrowRight),
        shell::make_hot_key(shell::modifiers::kAlt, shell::keys::kArrowLeft),
        shell::HotKey{shell::modifiers::kAlt, shell::keys::kArrowRight, 1}}) {
    press(key);
    EXPECT_TRUE(runtime->window("main").scripts.empty()) << key.id;
  }
}

}  // namespace
}  // namespace client
