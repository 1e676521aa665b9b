// The program's entry, which the front calls once no running instance took the start: it
// only runs the program.
#include "client/src/program_entry.h"
#include "client/src/startup.h"

extern "C" __attribute__((visibility("default"))) int velmora_program_main() {
  client::run();
  return 0;
}
