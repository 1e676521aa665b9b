// Benchmark of the whole application context build: configuration, embedded files, package
// identity, every permission catalog and grant (all patterns and globs compiled), the plug-in
// scopes and the access authority, the icon and the page API scripts.
#include <benchmark/benchmark.h>

#include "client/context/generated_context.h"

namespace {

void BuildGeneratedContext(benchmark::State& state) {
  for (auto _ : state) {
    shell::ApplicationContext context = client::generated_context();
    benchmark::DoNotOptimize(context.access_authority.get());
  }
}
BENCHMARK(BuildGeneratedContext)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
