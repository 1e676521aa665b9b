// The built program on a headless KWin session with KDE Plasma's desktop portal, which holds
// the program's shortcuts system-wide: keys typed through KWin's fake input while another
// program is in front.
#include "program_on_wayland.h"

namespace wayland_tests {
namespace {

constexpr const char* kHeld = "the desktop holds F11, Escape, Alt+Right system-wide";

TEST_F(ProgramOnWayland, ThePortalHoldsTheShortcutsWhileAnotherProgramIsInFront) {
  ASSERT_NO_FATAL_FAILURE(
      start(history_pages(), "GET /second-loaded", {{"G_MESSAGES_DEBUG", "velmora-shortcuts"}}));
  ASSERT_TRUE(client_->wait_for_output(kHeld, kBound)) << client_->output();
  ASSERT_NO_FATAL_FAILURE(put_another_window_in_front());

  keys({"F11", "a"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return w.full_screen; }));
  keys({"F11"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return !w.full_screen; }));
  // The portal repeats a held key's activation; it toggles once.
  keys({"F11@1500"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return w.full_screen; }));
  keys({"Escape"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return !w.full_screen; }));
  keys({"alt+Right", "b"});
  ASSERT_TRUE(portal_->wait_for_output("GET /shown-again", kBound)) << client_->output();
  // The window in front got the other keys, and none of the program's.
  ASSERT_TRUE(other_->wait_for_output("key b", kBound)) << other_->output();
  const std::string seen = other_->output();
  EXPECT_NE(seen.find("key a"), std::string::npos) << seen;
  for (const char* key : {"key F11", "key Escape", "key Right"})
    EXPECT_EQ(seen.find(key), std::string::npos) << key << " reached the other program: " << seen;
  EXPECT_EQ(client_->output().find(kNotice), std::string::npos) << client_->output();
}

}  // namespace
}  // namespace wayland_tests

namespace wayland_tests {
namespace {

// Wayland does not tell a program that its window is minimised: the window counts as not, so
// that F11 brings it back in full screen where the user pressed it for that.
TEST_F(ProgramOnWayland, F11BringsAMinimisedMainWindowBackInFullScreen) {
  ASSERT_NO_FATAL_FAILURE(
      start(demo_portal(), "GET /loaded.txt", {{"G_MESSAGES_DEBUG", "velmora-shortcuts"}}));
  ASSERT_TRUE(client_->wait_for_output(kHeld, kBound)) << client_->output();
  test_support::kwin_script(std::string(R"js(
var cs = workspace.clientList();
for (var i = 0; i < cs.length; ++i)
  if (cs[i].caption == ")js") +
                            kMainTitle + R"js(") cs[i].minimized = true;)js");
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return w.minimized; }));
  keys({"F11"});
  ASSERT_TRUE(wait_for_main([](const WaylandWindow& w) { return w.full_screen && !w.minimized; }))
      << client_->output();
}

}  // namespace
}  // namespace wayland_tests
