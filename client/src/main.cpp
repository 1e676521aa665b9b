// The executable's entry: it only runs the program.
#include "src/lib.h"

#ifdef VELMORA_FAIL_CONTEXT_FOR_TEST
#include <cstdio>

#include "context/generated_context.h"
#endif

namespace {

void app_entry() {
#ifdef VELMORA_FAIL_CONTEXT_FOR_TEST
  // A build for the start-up test whose context cannot be built.
  client::run_with_context_builder([]() -> shell::ApplicationContext {
    std::fputs(
        "the application context could not be built: a result held an error: "
        "injected failure\n",
        stderr);
    throw client::ContextBuildFailure("injected failure");
  });
#else
  client::run();
#endif
}

}  // namespace

int main() {
  app_entry();
  return 0;
}
