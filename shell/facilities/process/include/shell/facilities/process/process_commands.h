// The process-shell facility's command that pages call ("shell|open"), and the system's opening
// of an address that it shares with the opener.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/channel/command_registry.h"
#include "shell/runtime.h"

namespace shell::process {

// Addresses the system may open from a page: never a file, a program or another scheme.
bool is_openable_address(std::string_view url);

// Opens the address in the desktop's default program for it, the address as one argument.
base::Result<void> open_with_system(Runtime& rt, const std::string& url);

void add_process_commands(channel::CommandRegistry& commands);

}  // namespace shell::process
