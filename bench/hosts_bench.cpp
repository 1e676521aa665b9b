// Benchmarks of domains to ASCII: a URL with an international host parsed whole, and the same
// names through the parser's own call of ICU's UTS 46 and through libidn2 (IDNA2008 with the
// UTS 46 mapping, the library the parser used before) called directly. Before the
// benchmarks it prints what the first conversion of each library costs in one process: the
// time and the resident memory that loading its tables takes.
#include <benchmark/benchmark.h>
#include <idn2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "base/src/url_internal.h"
#include "base/url.h"

namespace {

// Names that both libraries take, so that they do the same work: an ASCII name (the URL
// parser's own fast path), one accented label, a Chinese name, and a long name of mixed
// labels.
struct HostCase {
  std::string_view name;
  std::string_view ascii;
};
constexpr HostCase kAsciiHost{"www.velmora.example", "www.velmora.example"};
constexpr HostCase kAccented{"caf\u00e9.example", "xn--caf-dma.example"};
constexpr HostCase kChinese{"\u6e38\u620f.\u4e2d\u56fd", "xn--unup4y.xn--fiqs8s"};
constexpr HostCase kMixed{"www.stra\u00dfe.\u4e2d\u6587.\u0440\u0444.example",
                          "www.xn--strae-oqa.xn--fiq228c.xn--p1ai.example"};

[[noreturn]] void die(std::string_view what, std::string_view name, std::string_view got) {
  std::cerr << what << " \"" << name << "\" gave \"" << got << "\"\n";
  std::abort();
}

std::string icu_ascii(std::string_view name) {
  auto ascii = base::url_detail::uts46_to_ascii(std::string(name));
  return ascii ? std::move(ascii).value() : "<error>";
}

std::string idn2_ascii(std::string_view name) {
  const std::string text(name);
  char* out = nullptr;
  if (idn2_to_ascii_8z(text.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
    return "<error>";
  std::string result(out);
  idn2_free(out);
  return result;
}

std::string url_ascii(std::string_view name) {
  auto url = base::Url::parse("https://" + std::string(name) + "/pc.php");
  return url ? url->hostname() : "<error>";
}

template <std::string (*convert)(std::string_view)>
void ToAscii(benchmark::State& state, HostCase c) {
  if (std::string got = convert(c.name); got != c.ascii) die("converting", c.name, got);
  for (auto _ : state) {
    std::string ascii = convert(c.name);
    benchmark::DoNotOptimize(ascii);
  }
}
void UrlParse(benchmark::State& state, HostCase c) { ToAscii<url_ascii>(state, c); }
void Icu(benchmark::State& state, HostCase c) { ToAscii<icu_ascii>(state, c); }
void Idn2(benchmark::State& state, HostCase c) { ToAscii<idn2_ascii>(state, c); }

BENCHMARK_CAPTURE(UrlParse, ascii, kAsciiHost);
BENCHMARK_CAPTURE(UrlParse, accented, kAccented);
BENCHMARK_CAPTURE(UrlParse, chinese, kChinese);
BENCHMARK_CAPTURE(UrlParse, mixed, kMixed);
BENCHMARK_CAPTURE(Icu, accented, kAccented);
BENCHMARK_CAPTURE(Icu, chinese, kChinese);
BENCHMARK_CAPTURE(Icu, mixed, kMixed);
BENCHMARK_CAPTURE(Idn2, accented, kAccented);
BENCHMARK_CAPTURE(Idn2, chinese, kChinese);
BENCHMARK_CAPTURE(Idn2, mixed, kMixed);

// The process's resident memory in kB.
long resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The first conversion of a library in this process: its time and the memory it made resident.
void report_first_use(const char* library, std::string (*convert)(std::string_view)) {
  const long before = resident_kb();
  const auto start = std::chrono::steady_clock::now();
  std::string ascii = convert(kMixed.name);
  const auto took = std::chrono::steady_clock::now() - start;
  if (ascii != kMixed.ascii) die("converting", kMixed.name, ascii);
  std::printf("first conversion through %s: %.0f us, %ld kB made resident\n", library,
              std::chrono::duration<double, std::micro>(took).count(), resident_kb() - before);
}

}  // namespace

int main(int argc, char** argv) {
  // ICU first: the URL parser then finds its tables loaded, as it would in the program, whose
  // web engine loads them too.
  report_first_use("ICU UTS 46", icu_ascii);
  report_first_use("libidn2", idn2_ascii);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
