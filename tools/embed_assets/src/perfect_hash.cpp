// The build-time search for a perfect hash over the stored paths (hash, displace and compress).
#include "perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace embed_assets {
namespace {

constexpr int kMaxKeys = 1 << 16;

// splitmix64: well-spread keys from a counter.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool try_key(std::span<const std::string> paths, std::uint64_t key, PerfectHashLayout& layout) {
  using client::assets::DisplacementPair;
  const std::size_t n = paths.size();
  const std::size_t bucket_count = (n + kPathsPerPair - 1) / kPathsPerPair;
  std::vector<client::assets::PathHash> hashes;
  hashes.reserve(n);
  for (const auto& path : paths) hashes.push_back(client::assets::path_hash(path, key));

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].bucket % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  // The fullest buckets are placed first, while most slots are still free.
  std::stable_sort(order.begin(), order.end(), [&buckets](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  std::vector<std::size_t> slot_to_path(n, kFree);
  std::vector<DisplacementPair> pairs(bucket_count, DisplacementPair{0, 0});
  std::vector<std::size_t> slots;
  for (const std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        const DisplacementPair pair{d1, d2};
        slots.clear();
        bool fits = true;
        for (const std::size_t member : members) {
          const std::size_t slot =
              client::assets::path_slot(hashes[member], std::span(&pair, 1), n);
          if (slot_to_path[slot] != kFree ||
              std::find(slots.begin(), slots.end(), slot) != slots.end()) {
            fits = false;
            break;
          }
          slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < members.size(); ++i) slot_to_path[slots[i]] = members[i];
        pairs[b] = pair;
        placed = true;
      }
    }
    if (!placed) return false;
  }
  layout.key = key;
  layout.pairs = std::move(pairs);
  layout.slot_to_path = std::move(slot_to_path);
  return true;
}

}  // namespace

base::Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string> paths) {
  if (std::set<std::string>(paths.begin(), paths.end()).size() != paths.size()) {
    return base::Error{"the paths are not distinct"};
  }
  PerfectHashLayout layout;
  for (int attempt = 0; attempt < kMaxKeys; ++attempt) {
    if (try_key(paths, mix(static_cast<std::uint64_t>(attempt)), layout)) return layout;
  }
  return base::Error{"no hash key gives every path a slot of its own"};
}

}  // namespace embed_assets
