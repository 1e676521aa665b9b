// Waiting for a condition within a bound: the condition is the event itself, and the bound is
// generous, so that only a fault runs into it.
#pragma once

#include <chrono>
#include <functional>

namespace test_support {

// Asks `condition` again and again until it holds; false when `bound` passed first. For work
// that threads of the program's own do meanwhile.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound);

// Runs the default GLib main context (where the shell's main loop, the engine and network
// transfers do their work) until `condition` holds; false when `bound` passed first. The
// condition is asked once after each turn and may take what it found.
bool loop_until(const std::function<bool()>& condition, std::chrono::milliseconds bound);

}  // namespace test_support
