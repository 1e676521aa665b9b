// The opener facility's command that pages call: opening an address that its scopes admit.
#pragma once

#include "shell/channel/command_registry.h"

namespace shell::opener {

void add_opener_commands(channel::CommandRegistry& commands);

}  // namespace shell::opener
