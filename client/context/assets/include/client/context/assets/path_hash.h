// The keyed path hash and the slot rule of the perfect-hash tables, shared by the build-time
// table generator and the store so that both place every path in the same slot.
#pragma once

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace client::assets {

// The three numbers a path's hash gives: `bucket` chooses a displacement pair, `f1` and
// `f2` combine with it into the slot.
struct PathHash {
  std::uint32_t bucket;
  std::uint32_t f1;
  std::uint32_t f2;
};

struct DisplacementPair {
  std::uint32_t d1;
  std::uint32_t d2;
};

// SipHash-2-4 with 128-bit output over exactly the path's bytes, keyed by `key` (its eight
// bytes little-endian, then eight zero bytes). This function of libsodium is plain portable
// code with no state, so it needs no sodium_init() first.
inline PathHash path_hash(std::string_view path, std::uint64_t key) {
  unsigned char key_bytes[crypto_shorthash_siphashx24_KEYBYTES] = {};
  for (int i = 0; i < 8; ++i) key_bytes[i] = static_cast<unsigned char>(key >> (8 * i));
  unsigned char out[crypto_shorthash_siphashx24_BYTES];
  crypto_shorthash_siphashx24(out, reinterpret_cast<const unsigned char*>(path.data()), path.size(),
                              key_bytes);
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  for (int i = 7; i >= 0; --i) {
    low = (low << 8) | out[i];
    high = (high << 8) | out[8 + i];
  }
  return {static_cast<std::uint32_t>(low >> 32), static_cast<std::uint32_t>(low),
          static_cast<std::uint32_t>(high)};
}

// The slot of a hash among `entry_count` entries (32-bit arithmetic that wraps).
inline std::size_t path_slot(const PathHash& hash, std::span<const DisplacementPair> pairs,
                             std::size_t entry_count) {
  const DisplacementPair& pair = pairs[hash.bucket % pairs.size()];
  const std::uint32_t mixed = pair.d2 + hash.f1 * pair.d1 + hash.f2;
  return mixed % entry_count;
}

}  // namespace client::assets
