// The embedded file store: lookups in its perfect-hash tables and Brotli decoding.
#include "client/context/assets/asset_bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace client {
namespace {

constexpr std::size_t kPiece = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stored) {
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  std::uint8_t piece[kPiece];
  std::size_t fed = 0;
  const std::uint8_t* next_in = nullptr;
  std::size_t available_in = 0;
  for (;;) {
    if (available_in == 0 && fed < stored.size()) {
      next_in = stored.data() + fed;
      available_in = std::min(kPiece, stored.size() - fed);
      fed += available_in;
    }
    std::uint8_t* next_out = piece;
    std::size_t available_out = kPiece;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), piece, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored file is not what was built.
        if (available_in != 0 || fed != stored.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // A stream that stops before its end gives partial output: that is damage too.
        if (fed == stored.size()) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetBundle::asset_store_get(std::string_view key) const {
  const StoredBytes* stored = files_.find(key);
  if (stored == nullptr) return std::nullopt;
  return decode_brotli(*stored);
}

std::vector<shell::StoredAsset> AssetBundle::asset_store_iter() const {
  std::vector<shell::StoredAsset> out;
  out.reserve(files_.entries.size());
  for (const auto& entry : files_.entries) out.push_back({entry.path, entry.value});
  return out;
}

std::vector<ScriptHash> AssetBundle::asset_store_csp_hashes(std::string_view page_path) const {
  std::vector<ScriptHash> out(global_hashes_.begin(), global_hashes_.end());
  if (const ScriptHashList* own = page_hashes_.find(page_path)) {
    out.insert(out.end(), own->begin(), own->end());
  }
  return out;
}

}  // namespace client
