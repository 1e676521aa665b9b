// A process's command line as the kernel keeps it (/proc/<pid>/cmdline), split into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// The arguments in `raw`, where each argument ends with a NUL: an empty argument is an empty
// piece between two NULs, and a last piece without its NUL (a process that rewrote its
// arguments in place) is an argument too.
std::vector<std::string> split_command_line(std::string_view raw);

// This process's command line, the program's path first; empty when it cannot be read.
std::vector<std::string> own_command_line();

}  // namespace base
