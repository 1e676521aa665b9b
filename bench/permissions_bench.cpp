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

// The same key from one of the program's own pages: two admitted copies, the local grants.
void CheckOwnPageCallOnTenGrantKey(benchmark::State& state) {
  auto authority = build_or_die();
  const permissions::Caller caller{"velmora://localhost", "main", "main"};
  for (auto _ : state) {
    auto decision = authority->authorize("plugin:webview|webview_size", caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(CheckOwnPageCallOnTenGrantKey)->Unit(benchmark::kMicrosecond);

// The call as the shell's channel makes it, through the command gate, from a remote page and
// from an own page; an opener call also carries its scopes.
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
