// The probe of the web sandbox, as each start of the program runs it once before its first
// web context: one bubblewrap start with the engine's namespaces and the bus proxy inside.
// Beside it, one start of a program that does nothing, for the floor of any process start.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "shell/gtk/web_sandbox.h"

extern char** environ;

namespace {

void BM_ProbeWebSandbox(benchmark::State& state) {
  for (auto _ : state) {
    auto probed = shell::gtk::probe_web_sandbox();
    if (!probed) {
      state.SkipWithError(probed.message().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ProbeWebSandbox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartTrue(benchmark::State& state) {
  char name[] = "/usr/bin/true";
  char* argv[] = {name, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, name, nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid) {
      state.SkipWithError("cannot start /usr/bin/true");
      break;
    }
  }
}
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
