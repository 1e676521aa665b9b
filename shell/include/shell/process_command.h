// A program to start and its arguments, one element each: never a command line for a shell.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct ProcessCommand {
  std::string program;
  std::vector<std::string> args;
};

}  // namespace shell
