// Waiting for a condition within a bound: the condition is the event itself, and the bound is
// generous, so that only a fault runs into it.
#pragma once

#include <chrono>
#include <functional>

namespace test_support {

// The bound of a wait for something that must happen: a window that opens, a page that loads,
// a report that a page sends, a program that ends. The slowest of these in a sound run (a
// sanitizer build on two busy cores) takes a small part of it, so only a fault reaches it,
// and ctest's limit for one test (15 minutes) still leaves the wait that failed room to say
// so. A wait for something that must not happen keeps a short bound of its own: a slow
// machine can only make such a check pass.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::minutes(5);

// Asks `condition` again and again until it holds; false when `bound` passed first. For work
// that threads of the program's own do meanwhile. The pause between two questions grows to a
// twentieth of a second, so that a condition that starts a process (xdotool, xprop) does not
// take the cores from the program it waits for.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = kPatience);

// Runs the default GLib main context (where the shell's main loop, the engine and network
// transfers do their work) until `condition` holds; false when `bound` passed first. The
// condition is asked once after each turn and may take what it found.
bool loop_until(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = kPatience);

}  // namespace test_support
