// Benchmarks of the texts that command grants are made of: origin patterns and label globs,
// each compiled from its text and matched once against a page address or a label.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "base/glob.h"
#include "base/url.h"
#include "base/url_pattern.h"

namespace {

// The origin texts that the grant data uses, each with a page address that it admits.
struct OriginCase {
  std::string_view origin;
  std::string_view page;
};
constexpr OriginCase kAnyHttps{"https://*", "https://www.velmora.example/pc.php?from=client"};
// A host without a port means the default port, so "http://*" does not admit the dev portal on
// 8001.
constexpr OriginCase kAnyHttp{"http://*", "http://www.velmora.example/pc.php"};
constexpr OriginCase kDevPortal{"http://localhost:8001",
                                "http://localhost:8001/game.php?id=1&is_client=1"};
constexpr OriginCase kMakerSite{"https://www.velmora.example", "https://www.velmora.example/news"};

// A pattern whose groups are regular expressions, so that matching runs real alternation
// and classes rather than the simple segment wildcards.
constexpr std::string_view kRegexpPattern =
    "https://:sub(www|m)\\.velmora\\.example/games/:id(\\d+)";
constexpr std::string_view kRegexpPage = "https://www.velmora.example/games/1024";

// The label globs of the grant data: everything, one label, a class, and the recursive form.
struct GlobCase {
  std::string_view glob;
  std::string_view label;
};
constexpr GlobCase kAnyLabel{"*", "aHR0cDovL2xvY2Fs"};
constexpr GlobCase kMainLabel{"main", "main"};
constexpr GlobCase kClassLabel{"game-[0-9]*", "game-7-popup"};
constexpr GlobCase kRecursiveLabel{"**", "aHR0cDovL2xvY2Fs"};

[[noreturn]] void die(std::string_view what, std::string_view text, std::string_view message) {
  std::cerr << what << " \"" << text << "\" failed: " << message << "\n";
  std::abort();
}

base::UrlPattern compile_or_die(std::string_view text, bool origin) {
  auto pattern = origin ? base::compile_origin_pattern(text) : base::UrlPattern::compile(text);
  if (!pattern.ok()) die("compiling", text, pattern.message());
  return std::move(pattern).value();
}

base::Url parse_or_die(std::string_view text) {
  auto url = base::Url::parse(text);
  if (!url.ok()) die("parsing", text, url.message());
  return std::move(url).value();
}

void CompileOrigin(benchmark::State& state, OriginCase c) {
  for (auto _ : state) {
    auto pattern = base::compile_origin_pattern(c.origin);
    benchmark::DoNotOptimize(pattern);
  }
}
BENCHMARK_CAPTURE(CompileOrigin, any_https, kAnyHttps)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CompileOrigin, any_http, kAnyHttp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CompileOrigin, dev_portal, kDevPortal)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CompileOrigin, maker_site, kMakerSite)->Unit(benchmark::kMicrosecond);

void CompileRegexpPattern(benchmark::State& state) {
  for (auto _ : state) {
    auto pattern = base::UrlPattern::compile(kRegexpPattern);
    benchmark::DoNotOptimize(pattern);
  }
}
BENCHMARK(CompileRegexpPattern)->Unit(benchmark::kMicrosecond);

// One match of a compiled pattern against a parsed page address, as an access check does it.
// A case that does not match is a broken benchmark, not a slow one, so it stops the run.
void MatchPattern(benchmark::State& state, std::string_view text, bool origin,
                  std::string_view page) {
  const auto pattern = compile_or_die(text, origin);
  const auto address = parse_or_die(page);
  if (!pattern.test(address))
    die("matching", page, std::string("no match for ") + std::string(text));
  for (auto _ : state) {
    bool matched = pattern.test(address);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK_CAPTURE(MatchPattern, any_https, kAnyHttps.origin, true, kAnyHttps.page);
BENCHMARK_CAPTURE(MatchPattern, any_http, kAnyHttp.origin, true, kAnyHttp.page);
BENCHMARK_CAPTURE(MatchPattern, dev_portal, kDevPortal.origin, true, kDevPortal.page);
BENCHMARK_CAPTURE(MatchPattern, maker_site, kMakerSite.origin, true, kMakerSite.page);
BENCHMARK_CAPTURE(MatchPattern, regexp_groups, kRegexpPattern, false, kRegexpPage);

void CompileGlob(benchmark::State& state, GlobCase c) {
  for (auto _ : state) {
    auto glob = base::Glob::compile(c.glob);
    benchmark::DoNotOptimize(glob);
  }
}
BENCHMARK_CAPTURE(CompileGlob, any, kAnyLabel);
BENCHMARK_CAPTURE(CompileGlob, main, kMainLabel);
BENCHMARK_CAPTURE(CompileGlob, class, kClassLabel);
BENCHMARK_CAPTURE(CompileGlob, recursive, kRecursiveLabel);

void MatchGlob(benchmark::State& state, GlobCase c) {
  auto compiled = base::Glob::compile(c.glob);
  if (!compiled.ok()) die("compiling", c.glob, compiled.message());
  const auto glob = std::move(compiled).value();
  if (!glob.matches(c.label))
    die("matching", c.label, std::string("no match for ") + std::string(c.glob));
  for (auto _ : state) {
    bool matched = glob.matches(c.label);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK_CAPTURE(MatchGlob, any, kAnyLabel);
BENCHMARK_CAPTURE(MatchGlob, main, kMainLabel);
BENCHMARK_CAPTURE(MatchGlob, class, kClassLabel);
BENCHMARK_CAPTURE(MatchGlob, recursive, kRecursiveLabel);

}  // namespace

BENCHMARK_MAIN();
