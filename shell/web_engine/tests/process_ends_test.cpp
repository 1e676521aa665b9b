// When a window loads its page again after its web process ended, and the memory bounds.
#include "shell/web_engine/process_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::web_engine {
namespace {

using namespace std::chrono_literals;
using Reason = ProcessEndReason;
using Action = ProcessEndAction;

TEST(ProcessEnds, ReloadUntilEndsRepeatSoonOrOftenHoweverFarApart) {
  struct End {
    std::chrono::seconds at;
    Reason reason;
    Action action;
  };
  struct Case {
    const char* name;
    std::vector<End> ends;
  } cases[] = {
      {"one crash", {{0s, Reason::crashed, Action::reload}}},
      {"again within a minute",
       {{0s, Reason::crashed, Action::reload}, {59s, Reason::crashed, Action::show_failure_page}}},
      {"again after a minute",
       {{0s, Reason::crashed, Action::reload}, {60s, Reason::crashed, Action::reload}}},
      // A page that outgrows its memory bound every minute and a bit: the third end within
      // ten minutes shows the failure page.
      {"three in ten minutes",
       {{0s, Reason::exceeded_memory_limit, Action::reload},
        {66s, Reason::exceeded_memory_limit, Action::reload},
        {142s, Reason::exceeded_memory_limit, Action::show_failure_page}}},
      {"far apart",
       {{0s, Reason::crashed, Action::reload},
        {5min, Reason::crashed, Action::reload},
        {10min, Reason::crashed, Action::reload},
        {15min, Reason::crashed, Action::reload}}},
      {"just within ten minutes",
       {{0s, Reason::crashed, Action::reload},
        {5min, Reason::crashed, Action::reload},
        {9min + 59s, Reason::crashed, Action::show_failure_page}}},
      {"just past ten minutes",
       {{0s, Reason::crashed, Action::reload},
        {5min, Reason::crashed, Action::reload},
        {10min, Reason::crashed, Action::reload}}},
      // Ends the program asked for count for nothing.
      {"ended by the program",
       {{0s, Reason::crashed, Action::reload},
        {1s, Reason::ended_to_reload, Action::reload},
        {2s, Reason::ended_to_reload, Action::reload},
        {3s, Reason::ended_at_exit, Action::nothing},
        {90s, Reason::crashed, Action::reload}}},
  };
  const auto start = Clock::now();
  for (const Case& c : cases) {
    ProcessEnds ends;
    for (const End& end : c.ends)
      EXPECT_EQ(ends.on_end(end.reason, start + end.at), end.action)
          << c.name << ", the end at " << end.at.count() << " s";
  }
}

TEST(ProcessEnds, MemoryIsBoundedByHalfTheMachineWithinTheEnginesRange) {
  constexpr std::uint64_t kMib = 1024 * 1024;
  struct Case {
    std::uint64_t machine_mib, limit_mib;
  } cases[] = {{0, 512},     {512, 512},   {1024, 512},  {2048, 1024},
               {5120, 2560}, {8192, 3072}, {65536, 3072}};
  for (const Case& c : cases) {
    const MemoryLimits limits = web_process_memory_limits(c.machine_mib * kMib);
    EXPECT_EQ(limits.limit_mib, c.limit_mib) << c.machine_mib;
    EXPECT_EQ(limits.kill_threshold, 1.0);
  }
  EXPECT_GT(this_machines_memory(), 0u);
}

}  // namespace
}  // namespace shell::web_engine
