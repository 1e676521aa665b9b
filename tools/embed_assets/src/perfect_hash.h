// Choosing the hash key and displacement pairs that give every path a slot of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "client/context/assets/path_hash.h"

namespace embed_assets {

struct PerfectHashLayout {
  std::uint64_t key = 0;
  std::vector<client::assets::DisplacementPair> pairs;
  // slot_to_path[slot] is the index, among the given paths, of the path in that slot.
  std::vector<std::size_t> slot_to_path;
};

// Paths per displacement pair: few pairs keep the table small, enough keep the search short.
inline constexpr std::size_t kPathsPerPair = 5;

// Finds a layout for `paths` (distinct texts). The search is deterministic, so the same
// paths always give the same tables. Fails only for duplicate paths or after a bounded
// number of keys, which distinct paths do not reach in practice.
base::Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string> paths);

}  // namespace embed_assets
