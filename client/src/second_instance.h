// What the running instance does when the program is started again.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace client {

// Brings "main" to the front: shown, restored and focused; the second start's arguments
// and folder are ignored, and so is each failed step.
void on_second_instance(const shell::AppHandle& app, std::vector<std::string> args,
                        std::string cwd);

}  // namespace client
