// The executable's entry: it only runs the program.
#include "client/src/startup.h"

int main() {
  client::run();
  return 0;
}
