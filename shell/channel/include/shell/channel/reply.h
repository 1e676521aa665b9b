// A call's reply that reaches the page exactly once.
#pragma once

#include "shell/invoke.h"

namespace shell::channel {

// Wraps `deliver` so that it is called exactly once: with the first answer, or, once every
// copy of the returned reply has been released unanswered, with an error that says so. The
// copies may be answered and released on any thread; `deliver` runs on the thread that
// answers or releases the last copy.
Invoke::Reply answer_once(Invoke::Reply deliver);

}  // namespace shell::channel
