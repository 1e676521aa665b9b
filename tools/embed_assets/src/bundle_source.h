// Turning the program's web files into the C++ source of the embedded asset store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace embed_assets {

struct WebFile {
  std::string path;  // the store key: "/" and the path below the web folder, "/"-separated
  std::vector<std::uint8_t> bytes;
};

// Brotli settings of the stored streams: the densest quality and a 22-bit window.
inline constexpr int kBrotliQuality = 11;
inline constexpr int kBrotliWindowBits = 22;

// Compresses each file (checking that it decodes back to its bytes), lays the files out in a
// perfect-hash table, hashes every ".js" file for the pages' security policy, and returns
// the source text of `client::embedded_asset_bundle()`.
base::Result<std::string> bundle_source(const std::vector<WebFile>& files);

// "'sha256-" + base64 of the SHA-256 digest of `bytes` + "'".
std::string csp_sha256(const std::vector<std::uint8_t>& bytes);

}  // namespace embed_assets
