// Start-up: the shell assembled with its facilities and hooks, the context built on its own
// thread, and the event loop run until the application exits.
#pragma once

#include <functional>
#include <optional>

#include "client/src/program_entry.h"
#include "shell/context.h"

namespace client {
// The context thread's stack: 8 MiB.
inline constexpr size_t kContextThreadStackSize = 0x800000;

using ContextBuilder = std::function<shell::ApplicationContext()>;

// Runs `build` on the context thread (named, with an 8 MiB stack) and waits for it; empty when
// the build failed. A thread that cannot be created ends the process with 101.
std::optional<shell::ApplicationContext> build_on_context_thread(const ContextBuilder& build);

// Runs the program; returns only after the application ended regularly.
void run();
// The same with another context builder (the failing one of the start-up test).
void run_with_context_builder(const ContextBuilder& build);

}  // namespace client
