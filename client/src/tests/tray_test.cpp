// The tray menu and icon against the headless shell: what is built, and what each event does.
#include "client/src/tray.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/src/deployment.h"
#include "client/src/mute_help.h"
#include "program_fixture.h"

namespace client {
namespace {

using testing::ProgramTest;
using Log = std::vector<std::string>;

class TrayTest : public ProgramTest {};

TEST_F(TrayTest, BuildsTheIconWithItsEightItemsInDisplayOrder) {
  ASSERT_TRUE(create_tray(*app).ok());
  auto tray = runtime->tray();
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->id, "tray");
  EXPECT_EQ(tray->tooltip, "qirvo游戏");
  EXPECT_FALSE(tray->menu_on_left_click);
  EXPECT_TRUE(tray->menu_handler);
  EXPECT_TRUE(tray->icon_handler);

  struct Expected {
    std::string id, label;
    bool checkable;
  };
  const std::vector<Expected> expected = {
      {"official_website", "Velmora官网", false},
      {"contact_us", "客服中心", false},
      {"full_screen", "全屏模式", false},
      {"mute", "静音模式", true},
      {"refresh", "刷新", false},
      {"help", "使用帮助", false},
      {"version", "版本 1.0.7(检查更新)", false},
      {"quit", "退出", false},
  };
  ASSERT_TRUE(tray->menu.has_value());
  ASSERT_EQ(tray->menu->items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& item = tray->menu->items[i];
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(item.id, expected[i].id);
    EXPECT_EQ(item.label, expected[i].label);
    EXPECT_EQ(item.checkable, expected[i].checkable);
    EXPECT_FALSE(item.checked);
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.accelerator.has_value());
  }
}

TEST_F(TrayTest, IconImageIsAnIndependentCopyOfTheWindowIcon) {
  ASSERT_TRUE(create_tray(*app).ok());
  auto tray = runtime->tray();
  ASSERT_TRUE(tray && tray->icon);
  EXPECT_EQ(tray->icon->width, 32u);
  EXPECT_EQ(tray->icon->height, 32u);
  ASSERT_TRUE(tray->icon->owned);
  EXPECT_NE(tray->icon->pixels.data(), testing::icon_pixels().data());
  EXPECT_TRUE(std::ranges::equal(tray->icon->pixels, testing::icon_pixels()));
}

TEST(TrayVersionLabel, ShowsTheFullVersionTextWithoutOtherSpaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.0.7", "版本 1.0.7(检查更新)"},
      {"2.1.0-beta.2", "版本 2.1.0-beta.2(检查更新)"},
      {"2.1.0-rc.1+build.7", "版本 2.1.0-rc.1+build.7(检查更新)"},
      {"3.0.0+20260101", "版本 3.0.0+20260101(检查更新)"},
  };
  for (auto [version, label] : cases) {
    auto runtime = shell::headless::HeadlessRuntime::create(testing::make_context(version));
    ASSERT_TRUE(create_tray(runtime->handle()).ok());
    auto tray = runtime->tray();
    ASSERT_TRUE(tray && tray->menu);
    EXPECT_EQ(tray->menu->items[6].label, label) << version;
  }
}

TEST_F(TrayTest, AFailedIconBuildIsNotAFailedStart) {
  runtime->fail("build_tray");
  EXPECT_TRUE(create_tray(*app).ok());
  EXPECT_FALSE(runtime->tray().has_value());
}

TEST(TrayWithoutWindowIcon, IsBuiltWithoutAnImage) {
  auto context = testing::make_context();
  context.default_window_icon.reset();
  auto runtime = shell::headless::HeadlessRuntime::create(std::move(context));
  ASSERT_TRUE(create_tray(runtime->handle()).ok());
  ASSERT_TRUE(runtime->tray().has_value());
  EXPECT_FALSE(runtime->tray()->icon.has_value());
}

// Every menu id, and what the shell is asked to do for it.
TEST_F(TrayTest, EachMenuIdRunsItsOneAction) {
  const std::string host(deployment::portal_service_host());
  struct Case {
    std::string id;
    Log calls;
  };
  const std::vector<Case> cases = {
      {"official_website", {"spawn_process xdg-open https://" + host + "/"}},
      {"contact_us", {"spawn_process xdg-open https://" + host + "/service/"}},
      {"full_screen",
       {"get_webview_window main", "is_window_maximizable main",
        "set_window_full_screen main true"}},
      {"mute", {"get_webview_window main", "with_native_webview main"}},
      {"refresh",
       {"get_webview_window main", "run_script_in_page main window.location.reload();\r\n"}},
      {"help", {"spawn_async_task"}},
      {"version", {"spawn_async_task"}},
      {"quit", {"exit_app 0"}},
  };
  runtime->queue_tasks(true);  // the tasks' own work is tested apart
  for (const auto& c : cases) {
    runtime->clear_log();
    on_tray_menu_event(*app, shell::MenuEvent{c.id});
    EXPECT_EQ(log(), c.calls) << c.id;
  }
  EXPECT_EQ(runtime->exit_code(), 0);
  ASSERT_EQ(runtime->processes().size(), 2u);
  EXPECT_EQ(runtime->processes()[0].args, Log{"https://" + host + "/"});
}

TEST_F(TrayTest, IdsThatOnlyResembleAMenuIdDoNothing) {
  const std::vector<std::string> near_misses = {"Quit",
                                                "QUIT",
                                                " quit",
                                                "quit ",
                                                "full_screen\n",
                                                "fullscreen",
                                                "official-website",
                                                "tray",
                                                "",
                                                std::string("mute\0", 5),
                                                "Velmora官网"};
  for (const auto& id : near_misses) {
    on_tray_menu_event(*app, shell::MenuEvent{id});
  }
  EXPECT_EQ(log(), Log{});
  EXPECT_FALSE(runtime->exit_code().has_value());
}

TEST_F(TrayTest, FullScreenOnlyEntersAndOnlyWhenMaximizable) {
  struct Case {
    const char* name;
    bool maximizable;
    bool fail_question;
    bool entered;
  };
  for (const Case c :
       {Case{"maximizable", true, false, true}, Case{"not maximizable", false, false, false},
        Case{"question fails", true, true, false}}) {
    runtime->update_window("main", [&](auto& w) {
      w.maximizable = c.maximizable;
      w.full_screen = false;
    });
    if (c.fail_question) runtime->fail("is_window_maximizable");
    on_tray_menu_event(*app, shell::MenuEvent{"full_screen"});
    EXPECT_EQ(runtime->window("main").full_screen, c.entered) << c.name;
  }
  // Already in full screen it stays there: the item never leaves it, shows or focuses.
  runtime->update_window("main", [&](auto& w) { w.maximizable = true; });
  runtime->clear_log();
  on_tray_menu_event(*app, shell::MenuEvent{"full_screen"});
  on_tray_menu_event(*app, shell::MenuEvent{"full_screen"});
  EXPECT_TRUE(runtime->window("main").full_screen);
  for (const auto& entry : log()) {
    EXPECT_EQ(entry.find("focus"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("show_window"), std::string::npos) << entry;
  }
}

TEST_F(TrayTest, WithoutMainWindowTheWindowItemsDoNothing) {
  runtime->remove_window("main");
  for (const char* id : {"full_screen", "mute", "refresh"}) {
    runtime->clear_log();
    on_tray_menu_event(*app, shell::MenuEvent{id});
    EXPECT_EQ(log(), Log{"get_webview_window main"}) << id;
  }
}

TEST_F(TrayTest, MuteTwiceBringsTheSoundBack) {
  const bool before = is_muted();
  on_tray_menu_event(*app, shell::MenuEvent{"mute"});
  EXPECT_EQ(is_muted(), !before);
  EXPECT_EQ(runtime->window("main").muted, !before);
  on_tray_menu_event(*app, shell::MenuEvent{"mute"});
  EXPECT_EQ(is_muted(), before);
  EXPECT_EQ(runtime->window("main").muted, before);
}

TEST_F(TrayTest, MuteLeavesTheFlagWhenTheWebViewCannotBeReached) {
  const bool before = is_muted();
  runtime->fail("with_native_webview");
  on_tray_menu_event(*app, shell::MenuEvent{"mute"});
  EXPECT_EQ(is_muted(), before);
}

TEST_F(TrayTest, FailingOperationsOfMenuItemsAreSwallowed) {
  runtime->fail("spawn_process", "", "no opener", true);
  runtime->fail("run_script_in_page", "", "engine gone", true);
  runtime->fail("set_window_full_screen", "", "no window manager", true);
  for (const char* id : {"official_website", "contact_us", "refresh", "full_screen"})
    on_tray_menu_event(*app, shell::MenuEvent{id});
  EXPECT_TRUE(runtime->processes().empty());
  EXPECT_FALSE(runtime->exit_code().has_value());
}

TEST_F(TrayTest, HelpAndVersionEachStartATaskOfTheirOwn) {
  runtime->queue_tasks(true);
  on_tray_menu_event(*app, shell::MenuEvent{"help"});
  on_tray_menu_event(*app, shell::MenuEvent{"help"});
  EXPECT_TRUE(runtime->dialogs().empty());  // the handler returned before any dialog
  runtime->run_pending();
  ASSERT_EQ(runtime->dialogs().size(), 2u);
  EXPECT_EQ(runtime->dialogs().at(0).title, "使用帮助");
}

// Icon events: only a released left button acts.
TEST_F(TrayTest, IconIgnoresEverythingButALeftButtonRelease) {
  using E = shell::TrayIconEvent;
  const std::vector<E> ignored = {
      {E::Kind::Click, "tray", {}, {}, E::Button::Left, E::ButtonState::Down},
      {E::Kind::Click, "tray", {}, {}, E::Button::Right, E::ButtonState::Down},
      {E::Kind::Click, "tray", {}, {}, E::Button::Right, E::ButtonState::Up},
      {E::Kind::Click, "tray", {}, {}, E::Button::Middle, E::ButtonState::Up},
      {E::Kind::DoubleClick, "tray", {}, {}, E::Button::Left, E::ButtonState::Up},
      {E::Kind::Enter, "tray", {}, {}, E::Button::Left, E::ButtonState::Up},
      {E::Kind::Move, "tray", {}, {}, E::Button::Left, E::ButtonState::Up},
      {E::Kind::Leave, "tray", {}, {}, E::Button::Left, E::ButtonState::Up},
  };
  const shell::TrayIcon icon{*app, "tray"};
  for (const auto& event : ignored) on_tray_icon_event(icon, event);
  EXPECT_EQ(log(), Log{});
}

shell::TrayIconEvent left_release() {
  shell::TrayIconEvent event;
  event.kind = shell::TrayIconEvent::Kind::Click;
  event.id = "tray";
  event.button = shell::TrayIconEvent::Button::Left;
  event.button_state = shell::TrayIconEvent::ButtonState::Up;
  return event;
}

TEST_F(TrayTest, LeftClickShowsEveryWindowAndRestoresAndFocusesMain) {
  runtime->update_window("main", [&](auto& w) {
    w.visible = false;
    w.minimized = true;
  });
  runtime->add_window("newwindow", [](auto& w) { w.visible = false; });
  runtime->add_window("aHR0cHM6Ly93d3cu", [](auto& w) { w.visible = false; });
  runtime->clear_log();
  on_tray_icon_event(shell::TrayIcon{*app, "tray"}, left_release());
  for (const char* label : {"main", "newwindow", "aHR0cHM6Ly93d3cu"})
    EXPECT_TRUE(runtime->window(label).visible) << label;
  EXPECT_FALSE(runtime->window("main").minimized);

  Log main_calls;
  for (const auto& entry : log())
    if (entry.ends_with(" main")) main_calls.push_back(entry);
  EXPECT_EQ(main_calls, (Log{"show_window main", "unminimize_window main", "show_window main",
                             "set_window_focus main"}));
}

TEST_F(TrayTest, LeftClickGoesOnPastFailedWindowOperations) {
  runtime->add_window("newwindow", [](auto& w) { w.visible = false; });
  runtime->add_window("zzz", [](auto& w) { w.visible = false; });
  runtime->update_window("main", [&](auto& w) { w.visible = false; });
  runtime->fail("show_window", "newwindow");
  runtime->fail("unminimize_window", "main");
  on_tray_icon_event(shell::TrayIcon{*app, "tray"}, left_release());
  EXPECT_TRUE(runtime->window("main").visible);
  EXPECT_TRUE(runtime->window("zzz").visible);
  const Log calls = log();
  EXPECT_NE(std::ranges::find(calls, "set_window_focus main"), calls.end());
}

}  // namespace
}  // namespace client
