// The store of the program's own web files as the shell sees it: decoded files by key,
// the stored (compressed) files in order, and the hashes a page's security policy needs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace shell {

// Which directive of a content-security policy a hash belongs to.
enum class ScriptHashKind : std::uint8_t {
  script = 0,  // "script-src"
  style = 1,   // "style-src"
};

// One hash source expression, such as "'sha256-...='": text in constant data.
struct ScriptHash {
  ScriptHashKind kind = ScriptHashKind::script;
  std::string_view text;
};

// One stored file: its path (a key that begins with "/") and its bytes as stored, lent by
// the store for as long as the store lives.
struct StoredAsset {
  std::string_view path;
  std::span<const std::uint8_t> stored;
};

// A read-only store; any number of threads may call it at once.
class AssetStore {
 public:
  virtual ~AssetStore() = default;

  // The decoded file under `key`, compared byte for byte (keys begin with "/"). A missing
  // key and a damaged stored file both answer absent. The buffer belongs to the caller.
  virtual std::optional<std::vector<std::uint8_t>> asset_store_get(std::string_view key) const = 0;

  // Every stored file, in the store's own order (nothing may depend on it).
  virtual std::vector<StoredAsset> asset_store_iter() const = 0;

  // The hashes for the page at `page_path`: those for every page first, then its own.
  virtual std::vector<ScriptHash> asset_store_csp_hashes(std::string_view page_path) const = 0;
};

}  // namespace shell
