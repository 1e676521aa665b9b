// Assembling and running the application over a backend: the facilities set up in the order
// added, the configured windows and the set-up hook when the loop starts, then the loop.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/backend.h"
#include "shell/builder.h"

namespace shell {

// How a run ended: the loop ended with the exit request's code, or the process is a later
// start that handed over to the running instance (and ends with 0).
struct RunOutcome {
  enum class Kind { exited, handed_over };
  Kind kind = Kind::exited;
  int exit_code = 0;
};

// Builds the application from the builder and the context and runs it. An error is a failed
// build (the toolkit, a facility's set-up); a failing configured window or set-up hook goes
// to the backend's fail_setup with its message.
base::Result<RunOutcome> assemble_and_run(Backend& backend, AppBuilder builder,
                                          ApplicationContext context);

// The page scripts of the facilities added, in the order added; the link-click rule once,
// before the first facility that needs it.
std::vector<std::string_view> facility_page_scripts(const std::vector<Facility>& facilities);

}  // namespace shell
