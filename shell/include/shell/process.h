// Starting other programs: always from an argument array, never through a shell.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/process_command.h"

namespace shell {

// The desktop's opener of addresses in their default programs.
inline constexpr const char* kDefaultProgramOpener = "xdg-open";

ProcessCommand new_process_command(std::string program);
void add_process_argument(ProcessCommand& command, std::string arg);
// The arguments this program was started with, without the program's own path.
std::vector<std::string> process_arguments();

// Starts the program detached; success means it was started.
base::Result<void> spawn_process(const AppHandle& app, const ProcessCommand& command);

}  // namespace shell
