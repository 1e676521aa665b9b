// Updater benchmarks: minisign verification of a large package (prehashed and legacy), reading
// manifests of many entries, and the peak memory of one verified download from a loopback
// server.
//
//   updater_bench [benchmark flags]                   verifies a 16 MiB package it signs itself
//   updater_bench --file F --pubkey P.pub --signature S.minisig [--legacy-signature L.minisig]
//   updater_bench --download URL --ca CA.pem --pubkey P.pub --signature S.minisig
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "shell/facilities/updater/signature.h"
#include "shell/facilities/updater/update.h"
#include "tests/support/process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int run(std::vector<std::string> argv) {
  return test_support::run_to_end(std::move(argv), std::chrono::minutes(10)).code;
}

struct Package {
  std::vector<uint8_t> data;
  std::string pubkey;     // base64 of the public-key file
  std::string signature;  // base64 of the prehashed signature file
  std::string legacy;     // base64 of the legacy signature file, when there is one
};

Package& package() {
  static Package p;
  return p;
}

void BM_VerifyPrehashed(benchmark::State& state) {
  const auto& p = package();
  for (auto _ : state) {
    auto verified = shell::updater::verify_update_signature(p.data, p.signature, p.pubkey, "");
    if (!verified) state.SkipWithError(verified.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.data.size()));
}

void BM_VerifyLegacy(benchmark::State& state) {
  const auto& p = package();
  if (p.legacy.empty()) {
    state.SkipWithError("no legacy signature given");
    return;
  }
  for (auto _ : state) {
    auto verified = shell::updater::verify_update_signature(p.data, p.legacy, p.pubkey, "");
    if (!verified) state.SkipWithError(verified.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.data.size()));
}

// Parsing and reading a manifest that names `state.range(0)` platforms, as a hostile server may
// send: the time grows in proportion to the entries.
void BM_ReadManifest(benchmark::State& state) {
  std::string text = R"({"version": "1.0.8", "platforms": {)";
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "\"p" + std::to_string(i) + R"(": {"url": "https://h/p.zip", "signature": "s"}, )";
  text += R"("linux-x86_64": {"url": "https://h/p.zip", "signature": "s"}}})";
  for (auto _ : state) {
    auto value = base::json::parse(text);
    auto manifest = shell::updater::read_release_manifest(*value);
    if (!manifest) state.SkipWithError(manifest.message().c_str());
    benchmark::DoNotOptimize(manifest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int download(const std::map<std::string, std::string>& options) {
  shell::updater::UpdateInfo info;
  info.download_url = base::Url::parse(options.at("--download")).value();
  info.pubkey = base::base64_encode(read_file(options.at("--pubkey")));
  info.signature = base::base64_encode(read_file(options.at("--signature")));
  info.transport.extra_ca_pem = read_file(options.at("--ca"));
  long before = max_rss_kib();
  auto start = std::chrono::steady_clock::now();
  uint64_t pieces = 0;
  std::optional<base::Result<shell::updater::PackageFile>> answer;
  shell::updater::download_update(
      info, [&](size_t, std::optional<uint64_t>) { ++pieces; }, nullptr,
      [&](base::Result<shell::updater::PackageFile> result) { answer = std::move(result); });
  // The transfer runs on the default main context, as under the shell's main loop.
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  auto& package = *answer;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!package) {
    std::fprintf(stderr, "download failed: %s\n", package.message().c_str());
    return 1;
  }
  long after = max_rss_kib();
  double size = static_cast<double>(package->size());
  std::printf("download: %.1f MiB in %.2f s (%llu pieces) to a file, verified from it\n",
              size / 1048576.0, seconds, static_cast<unsigned long long>(pieces));
  std::printf("download: peak RSS %.1f MiB (before the download %.1f MiB; %.3f x the package)\n",
              after / 1024.0, before / 1024.0, (after - before) * 1024.0 / size);
  return 0;
}

// Without files given, a 16 MiB package is made and signed with the minisign tool here.
bool make_own_package() {
  fs::path dir = fs::temp_directory_path() / ("velmora-updater-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto& p = package();
  p.data.resize(16 << 20);
  for (size_t i = 0; i < p.data.size(); ++i)
    p.data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  {
    std::ofstream out(dir / "data.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(p.data.data()),
              static_cast<std::streamsize>(p.data.size()));
  }
  std::string data = (dir / "data.bin").string();
  bool ok = run({"minisign", "-G", "-W", "-f", "-p", (dir / "key.pub").string(), "-s",
                 (dir / "key").string()}) == 0 &&
            run({"minisign", "-S", "-s", (dir / "key").string(), "-m", data, "-x",
                 data + ".minisig"}) == 0 &&
            run({"minisign", "-S", "-l", "-s", (dir / "key").string(), "-m", data, "-x",
                 data + ".legacy"}) == 0;
  if (ok) {
    p.pubkey = base::base64_encode(read_file(dir / "key.pub"));
    p.signature = base::base64_encode(read_file(data + ".minisig"));
    p.legacy = base::base64_encode(read_file(data + ".legacy"));
  }
  fs::remove_all(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::map<std::string, std::string> options;
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  if (options.count("--download")) return download(options);

  auto& p = package();
  if (options.count("--file")) {
    std::string data = read_file(options.at("--file"));
    p.data.assign(data.begin(), data.end());
    p.pubkey = base::base64_encode(read_file(options.at("--pubkey")));
    p.signature = base::base64_encode(read_file(options.at("--signature")));
    if (options.count("--legacy-signature")) {
      p.legacy = base::base64_encode(read_file(options.at("--legacy-signature")));
    }
  } else if (!make_own_package()) {
    std::fprintf(stderr, "minisign is needed to sign the benchmark's package\n");
    return 1;
  }
  benchmark::RegisterBenchmark("VerifyPrehashed", BM_VerifyPrehashed)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("VerifyLegacy", BM_VerifyLegacy)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ReadManifest", BM_ReadManifest)
      ->RangeMultiplier(10)
      ->Range(1000, 100000)
      ->Complexity(benchmark::oN)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
