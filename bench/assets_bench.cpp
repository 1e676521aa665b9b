// Cost of one lookup (hit and miss) and of one full decode of each embedded web file.
#include <benchmark/benchmark.h>

#include <string>

#include "client/context/assets/asset_bundle.h"

namespace {

const client::AssetBundle& store() {
  static const client::AssetBundle bundle = client::embedded_asset_bundle();
  return bundle;
}

void lookup(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(store().files().find(path));
  }
}

void decode(benchmark::State& state, std::string path) {
  std::size_t plain = 0;
  for (auto _ : state) {
    auto bytes = store().asset_store_get(path);
    plain = bytes ? bytes->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain));
  state.counters["plain_bytes"] = static_cast<double>(plain);
}

}  // namespace

int main(int argc, char** argv) {
  for (const shell::StoredAsset& asset : store().asset_store_iter()) {
    const std::string path(asset.path);
    benchmark::RegisterBenchmark(("lookup " + path).c_str(), lookup, path);
    benchmark::RegisterBenchmark(("decode " + path).c_str(), decode, path)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("lookup miss /Index.html", lookup, std::string("/Index.html"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
