// The program's own web files in constant data: a perfect-hash table of Brotli streams and
// the content-security hashes of its pages, behind the shell's asset-store interface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "client/context/assets/path_hash.h"
#include "shell/assets/asset_store.h"

namespace client {

using shell::ScriptHash;
using shell::ScriptHashKind;

template <class Value>
struct PathHashEntry {
  std::string_view path;
  Value value;
};

// A read-only perfect-hash table keyed by path text. The build step chose `key` and the
// displacement pairs so that every stored path's slot is the position of its own entry.
template <class Value>
struct PathHashTable {
  std::span<const assets::DisplacementPair> displacements;
  std::span<const PathHashEntry<Value>> entries;
  std::uint64_t key = 0;

  // One hash and one byte-exact comparison; a table without pairs answers without hashing.
  const Value* find(std::string_view path) const {
    if (displacements.empty() || entries.empty()) return nullptr;
    const auto& entry =
        entries[assets::path_slot(assets::path_hash(path, key), displacements, entries.size())];
    return entry.path == path ? &entry.value : nullptr;
  }
};

using StoredBytes = std::span<const std::uint8_t>;
using ScriptHashList = std::span<const ScriptHash>;

class AssetBundle final : public shell::AssetStore {
 public:
  AssetBundle(PathHashTable<StoredBytes> files, ScriptHashList global_hashes,
              PathHashTable<ScriptHashList> page_hashes)
      : files_(files), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  std::optional<std::vector<std::uint8_t>> asset_store_get(std::string_view key) const override;
  std::vector<shell::StoredAsset> asset_store_iter() const override;
  std::vector<ScriptHash> asset_store_csp_hashes(std::string_view page_path) const override;

  const PathHashTable<StoredBytes>& files() const { return files_; }
  ScriptHashList global_hashes() const { return global_hashes_; }
  const PathHashTable<ScriptHashList>& page_hashes() const { return page_hashes_; }

 private:
  PathHashTable<StoredBytes> files_;
  ScriptHashList global_hashes_;
  PathHashTable<ScriptHashList> page_hashes_;
};

// Decodes one complete Brotli stream, fed and drained 4,096 bytes at a time. A damaged
// stream, one that ends early and one followed by further bytes all answer absent.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stored);

// The store of the program's own web files; its tables are constant data of the build.
AssetBundle embedded_asset_bundle();

}  // namespace client
