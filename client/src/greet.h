// The page command "greet": a greeting for a name, answered for pages of every origin.
#pragma once

#include "shell/invoke.h"

namespace client {

// The program's command handler: answers "greet" and leaves every other name to the shell.
bool greet(shell::Invoke& call);

}  // namespace client
