// The command gate of a build without permission data.
#pragma once

#include <string_view>

#include "shell/command_gate.h"

namespace shell::channel {

// A gate for a build without permission data: no facility command is admitted, and every
// other command goes to the program's own handler.
class DenyAllGate : public CommandGate {
 public:
  GateDecision resolve(std::string_view command, const CallerInfo& caller) const override;
};

}  // namespace shell::channel
