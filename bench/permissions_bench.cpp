// Benchmarks of the page permission system: the whole build of the access authority (every
// catalog, 416 origin patterns and 1,044 label globs), and the access check of one call as the
// channel makes it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "client/context/permissions/access_authority.h"

namespace {

std::unique_ptr<client::permissions::AccessAuthority> build_or_die() {
  auto built = client::permissions::build_access_authority();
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

// One call through the command gate, from the program's own page and from a remote page of the
// maker's www origin (a key of ten grants: two admit the own page, four the remote one); an
// opener call also carries its scopes.
void GateCall(benchmark::State& state, std::string_view command, std::string_view origin) {
  auto authority = build_or_die();
  const shell::CallerInfo caller{std::string(origin), std::string(origin) + "/index.html", true,
                                 "main", "main"};
  for (auto _ : state) {
    auto decision = authority->resolve(command, caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK_CAPTURE(GateCall, remote_ten_grant_key, "plugin:webview|webview_size",
                  "https://www.velmora.example")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GateCall, own_page_ten_grant_key, "plugin:webview|webview_size",
                  "velmora://localhost")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GateCall, remote_opener, "plugin:opener|open_url", "https://www.velmora.example")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
