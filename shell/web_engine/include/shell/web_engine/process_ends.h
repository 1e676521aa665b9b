// What a window does when the web process of its page ends: load the page again in a new one,
// show the failure page in its place, or nothing (the program ended it to quit). Reloading
// stops once ends repeat, however far apart, so that a page that crashes or outgrows its
// memory bound again and again does not take the machine with it for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace shell::web_engine {

enum class ProcessEndReason {
  crashed,
  exceeded_memory_limit,
  // The program ended it: to start a page that stopped answering afresh, or another view's
  // page that shared the process, which loads again too.
  ended_to_reload,
  // The program ended it on its way out.
  ended_at_exit,
};

enum class ProcessEndAction { reload, show_failure_page, nothing };

using Clock = std::chrono::steady_clock;

// Ends this close to the last one show the failure page at once, and so do as many ends
// as kRepeatedEnds within kRepeatWindow.
inline constexpr auto kQuickRepeat = std::chrono::seconds(60);
inline constexpr int kRepeatedEnds = 3;
inline constexpr auto kRepeatWindow = std::chrono::minutes(10);

// The ends of one window's web processes that it did not ask for.
class ProcessEnds {
 public:
  ProcessEndAction on_end(ProcessEndReason reason, Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

// The engine's memory bounds for a web process: past the limit it is ended (its page then
// goes as a crash goes); below it, the engine frees what it can from a third and a half of it.
struct MemoryLimits {
  std::uint64_t limit_mib = 0;
  double kill_threshold = 1.0;  // the fraction of the limit at which the process ends
  std::chrono::seconds poll_interval{5};
};

// The bounds for a machine of `memory_bytes`: half of it, at least 512 MiB, at most the
// engine's own ceiling of 3 GiB, so that no page runs the machine out of memory.
MemoryLimits web_process_memory_limits(std::uint64_t memory_bytes);

// This machine's memory as this process may use it: the physical memory, or the bound of
// the control group the process runs in when that is smaller.
std::uint64_t this_machines_memory();

}  // namespace shell::web_engine
