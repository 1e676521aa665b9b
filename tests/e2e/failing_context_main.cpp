// The program with a context whose build fails, for the start-up test of that failure: the
// same start-up as the program's own entry, with another context builder.
#include <cstdio>

#include "client/context/generated_context.h"
#include "client/src/startup.h"

int main() {
  client::run_with_context_builder([]() -> shell::ApplicationContext {
    std::fputs("the application context could not be built: the test's context: injected failure\n",
               stderr);
    throw client::ContextBuildFailure("injected failure");
  });
  return 0;
}
