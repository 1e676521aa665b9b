// The dialog facility's commands that pages call: a message, a confirmation and a question.
#pragma once

#include "shell/channel/command_registry.h"

namespace shell::dialog {

void add_dialog_commands(channel::CommandRegistry& commands);

}  // namespace shell::dialog
