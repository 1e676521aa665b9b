// What a window does about a page whose web process stops answering, event by event.
#include "shell/web_engine/page_hang.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::web_engine {
namespace {

enum class Event {
  engine_hung,
  engine_answers,
  unanswered,
  unanswered_reload,
  reload,
  wait,
  wait_over,
  ended
};

HangStep apply(HangWatch& watch, Event event) {
  switch (event) {
    case Event::engine_hung:
      return watch.on_responsive(false);
    case Event::engine_answers:
      return watch.on_responsive(true);
    case Event::unanswered:
      return watch.on_unanswered(false);
    case Event::unanswered_reload:
      return watch.on_unanswered(true);
    case Event::reload:
      return watch.on_reload_asked();
    case Event::wait:
      return watch.on_wait();
    case Event::wait_over:
      return watch.on_wait_over();
    case Event::ended:
      return watch.on_process_ended();
  }
  return HangStep::nothing;
}

TEST(HangWatch, NoticesAHungPageAndEndsItsProcessForAReload) {
  using E = Event;
  using S = HangStep;
  struct Case {
    const char* name;
    std::vector<std::pair<Event, HangStep>> steps;
  } cases[] = {
      {"a page that answers reloads and is checked", {{E::reload, S::reload_and_check}}},
      {"hung, then answers again",
       {{E::engine_hung, S::show_notice},
        {E::engine_answers, S::hide_notice},
        {E::engine_answers, S::nothing}}},
      {"hung, reloaded from the notice or a key",
       {{E::engine_hung, S::show_notice},
        {E::reload, S::end_process},
        {E::ended, S::hide_notice},
        {E::reload, S::reload_and_check}}},
      // A hung process that the engine has not noticed yet does not take the reload.
      {"a reload that goes unanswered",
       {{E::reload, S::reload_and_check},
        {E::unanswered_reload, S::end_process},
        {E::ended, S::hide_notice}}},
      {"waiting, still hung, then answers",
       {{E::engine_hung, S::show_notice},
        {E::wait, S::hide_notice},
        {E::engine_hung, S::nothing},
        {E::wait_over, S::show_notice},
        {E::wait, S::hide_notice},
        {E::engine_answers, S::nothing},
        {E::wait_over, S::nothing}}},
      {"waiting, then reloaded",
       {{E::engine_hung, S::show_notice},
        {E::wait, S::hide_notice},
        {E::reload, S::end_process},
        {E::wait_over, S::nothing}}},
      // A window that shared a closed window's process is checked and noticed as hung.
      {"left behind hung", {{E::unanswered, S::show_notice}, {E::reload, S::end_process}}},
      {"nothing to wait for",
       {{E::wait, S::nothing}, {E::wait_over, S::nothing}, {E::ended, S::nothing}}},
  };
  for (const Case& c : cases) {
    HangWatch watch;
    for (size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(apply(watch, c.steps[i].first), c.steps[i].second) << c.name << ", event " << i;
  }
}

TEST(HangWatch, KnowsTheScriptsThatOnlyReload) {
  for (const char* script : {"window.location.reload();\r\n", "window.location.reload()",
                             " location.reload(); ", "\tlocation.reload()\n"})
    EXPECT_TRUE(is_page_reload_script(script)) << script;
  for (const char* script : {"", "window.location.reload(true);", "location.reload();;",
                             "window.location.reload(); alert(1)", "history.go(0)"})
    EXPECT_FALSE(is_page_reload_script(script)) << script;
}

}  // namespace
}  // namespace shell::web_engine
