// Where the program's front and the program meet: the entry that the front calls once no
// running instance took the start, and the exit code of a start that fails.
#pragma once

namespace client {

// Exit code of every failed start.
inline constexpr int kFailedStartExitCode = 101;

// The name of the program's entry in the program's module, for the front to look up.
inline constexpr const char* kProgramEntry = "velmora_program_main";

}  // namespace client

// The program's entry: runs the program, and returns only after it ended regularly.
extern "C" int velmora_program_main();
