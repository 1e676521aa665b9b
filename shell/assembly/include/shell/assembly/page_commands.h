// The facility commands that pages may call in this shell: each facility's own, in one registry.
#pragma once

#include "shell/channel/command_registry.h"

namespace shell {

// Built once, on first use; it never changes after.
const channel::CommandRegistry& page_commands();

}  // namespace shell
