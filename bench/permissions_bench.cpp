// Benchmarks of the page permission system: the whole build of the access authority (every
// catalog, 416 origin patterns and 1,044 label globs), and the access check of one call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "permissions/access_authority.h"

namespace {

std::unique_ptr<permissions::AccessAuthority> build_or_die() {
  auto built = permissions::build_access_authority();
  if (!built.ok()) {
    std::cerr << "building the access authority failed: " << built.message() << "\n";
    std::abort();
  }
  return std::move(built).value();
}

void BuildAccessAuthority(benchmark::State& state) {
  for (auto _ : state) {
    auto authority = build_or_die();
    benchmark::DoNotOptimize(authority.get());
  }
}
BENCHMARK(BuildAccessAuthority)->Unit(benchmark::kMillisecond);

// A key of ten grants from a remote page of the maker's www origin: the whole check, from the
// page's origin text to the four admitted copies.
void CheckRemoteCallOnTenGrantKey(benchmark::State& state) {
  auto authority = build_or_die();
  const permissions::Caller caller{"https://www.velmora.example", "main", "main"};
  for (auto _ : state) {
    auto decision = authority->authorize("plugin:webview|webview_size", caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(CheckRemoteCallOnTenGrantKey)->Unit(benchmark::kMicrosecond);

// The same check with the caller already classified: the part that runs under the lock.
void CheckCommandAccessUnderLock(benchmark::State& state) {
  auto authority = build_or_die();
  auto caller = permissions::classify_caller("https://www.velmora.example");
  if (!caller.ok()) std::abort();
  for (auto _ : state) {
    std::lock_guard guard(authority->lock());
    auto grants = authority->check_command_access("plugin:webview|webview_size", "main", "main",
                                                  caller.value());
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(CheckCommandAccessUnderLock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
