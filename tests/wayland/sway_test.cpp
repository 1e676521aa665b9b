// The built program on a headless sway session: native Wayland, where the desktop holds no
// system-wide shortcuts, so that the program's keys act while one of its windows has focus.
#include "program_on_wayland.h"

namespace wayland_tests {
namespace {

TEST_F(ProgramOnWayland, ItRunsNativelyAndItsKeysActInItsFocusedWindow) {
  ASSERT_NO_FATAL_FAILURE(start(demo_portal(), "GET /loaded.txt"));
  auto main = test_support::wayland_window(kMainTitle);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->app_id, kAppId);
  EXPECT_TRUE(wait_for_main([](const WaylandWindow& w) { return w.focused; }));
  // The start says once why the keys act only in the program's windows.
  ASSERT_TRUE(client_->wait_for_output(kNotice, kBound)) << client_->output();

  keys({"F11"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return w.full_screen; }));
  keys({"F11"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return !w.full_screen; }));
  // A held key repeats, and toggles once.
  keys({"F11@1500"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return w.full_screen; }));
  keys({"Escape", "Escape"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return !w.full_screen; }));
  // Other keys with Alt are the page's.
  keys({"alt+Up"});
  EXPECT_EQ(test_support::count_of(client_->output(), kNotice), 1u) << client_->output();
  EXPECT_FALSE(client_->wait_exit(0ms).has_value()) << client_->output();
}

TEST_F(ProgramOnWayland, AltLeftGoesBackOnePage) {
  ASSERT_NO_FATAL_FAILURE(start(history_pages(), "GET /second-loaded"));
  keys({"alt+Left"});
  ASSERT_TRUE(portal_->wait_for_output("GET /shown-again", kBound)) << client_->output();
}

TEST_F(ProgramOnWayland, AltRightGoesBackOnePage) {
  ASSERT_NO_FATAL_FAILURE(start(history_pages(), "GET /second-loaded"));
  keys({"alt+Right"});
  ASSERT_TRUE(portal_->wait_for_output("GET /shown-again", kBound)) << client_->output();
}

TEST_F(ProgramOnWayland, AnotherProgramInFrontKeepsItsKeys) {
  ASSERT_NO_FATAL_FAILURE(start(demo_portal(), "GET /loaded.txt"));
  ASSERT_NO_FATAL_FAILURE(put_another_window_in_front());
  keys({"F11", "a"});
  ASSERT_TRUE(other_->wait_for_output("key a", kBound)) << other_->output();
  EXPECT_NE(other_->output().find("key F11"), std::string::npos) << other_->output();
  EXPECT_FALSE(test_support::wayland_window(kMainTitle)->full_screen);
}

TEST_F(ProgramOnWayland, HiddenToTheTrayASecondStartBringsTheMainWindowForward) {
  ASSERT_NO_FATAL_FAILURE(start(demo_portal(), "GET /loaded.txt"));
  // The compositor's close request raises the close prompt; Return chooses
  // "最小化到系统托盘", which hides every window of the program.
  ASSERT_EQ(test_support::run_to_end({"swaymsg", std::string("[app_id=\"") + kAppId +
                                                     "\" title=\"" + kMainTitle + "\"] kill"},
                                     20s)
                .code,
            0);
  ASSERT_TRUE(test_support::eventually(
      [] {
        auto prompt = test_support::wayland_window("varuvider");
        return prompt && prompt->focused;
      },
      kBound))
      << client_->output();
  keys({"Return"});
  ASSERT_TRUE(test_support::eventually([&] { return !main_shown(); }, kBound));
  EXPECT_FALSE(test_support::wayland_window("varuvider"));
  EXPECT_FALSE(client_->wait_exit(0ms).has_value());

  // With another program in front, a start from a launcher, which hands its activation
  // token over, shows the main window and gives it the focus; again with the window shown.
  ASSERT_NO_FATAL_FAILURE(put_another_window_in_front());
  for (int start = 0; start < 2; ++start) {
    const std::string token = test_support::activation_token();
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(start_again(token), 0);
    EXPECT_TRUE(wait_for_main([](const WaylandWindow& w) { return w.focused; }))
        << client_->output();
    other_.reset();
    ASSERT_NO_FATAL_FAILURE(put_another_window_in_front());
  }
  EXPECT_FALSE(client_->wait_exit(0ms).has_value()) << client_->output();
}

}  // namespace
}  // namespace wayland_tests
