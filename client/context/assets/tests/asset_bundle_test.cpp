// Tests of the embedded file store against the web folder it was built from.
#include "client/context/assets/asset_bundle.h"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace client {
namespace {

std::vector<std::uint8_t> source_file(std::string_view path) {
  std::ifstream in(std::string(WEB_FOLDER) + std::string(path), std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The policy source expression of a SHA-256 digest, computed with OpenSSL, independently of
// the build step (which uses libsodium).
std::string openssl_csp_sha256(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr), 1);
  unsigned char base64[64];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_size));
  return "'sha256-" +
         std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(length)) + "'";
}

const AssetBundle& bundle() {
  static const AssetBundle store = embedded_asset_bundle();
  return store;
}

TEST(AssetBundle, HoldsTheSixFilesAndEachDecodesToItsSource) {
  std::set<std::string> paths;
  for (const shell::StoredAsset& asset : bundle().asset_store_iter()) {
    paths.emplace(asset.path);
    const auto decoded = bundle().asset_store_get(asset.path);
    ASSERT_TRUE(decoded) << asset.path;
    EXPECT_EQ(*decoded, source_file(asset.path)) << asset.path;
    EXPECT_LT(asset.stored.size(), decoded->size()) << asset.path << " is stored compressed";
    // The stream header declares a 22-bit window: bit 1, then 5 in the next three bits.
    ASSERT_FALSE(asset.stored.empty());
    EXPECT_EQ(asset.stored[0] & 0x0F, 0x0B) << asset.path;
  }
  EXPECT_THAT(paths,
              ::testing::ElementsAre("/assets/framework.svg", "/assets/javascript.svg",
                                     "/dialog.html", "/index.html", "/main.js", "/styles.css"));
  EXPECT_EQ(bundle().files().displacements.size(), 2u);
}

TEST(AssetBundle, LookupIsByteExact) {
  EXPECT_TRUE(bundle().asset_store_get("/index.html"));
  for (const std::string_view key :
       {"/Index.html", "/INDEX.HTML", "index.html", "/index.html/", "/index.htm", "/index.html ",
        "//index.html", "", "/", "/assets"}) {
    EXPECT_FALSE(bundle().asset_store_get(key)) << key;
  }
  EXPECT_FALSE(bundle().asset_store_get(std::string_view("/index.html\0", 12)));
}

TEST(AssetBundle, CarriesTheScriptHashOfMainJsForEveryPage) {
  ASSERT_EQ(bundle().global_hashes().size(), 1u);
  const ScriptHash& hash = bundle().global_hashes()[0];
  EXPECT_EQ(hash.kind, ScriptHashKind::script);
  EXPECT_EQ(hash.text, openssl_csp_sha256(source_file("/main.js")));
  EXPECT_EQ(hash.text.size(), 53u);

  // The page table is empty, so every page gets exactly the one global hash.
  EXPECT_TRUE(bundle().page_hashes().displacements.empty());
  EXPECT_NE(bundle().page_hashes().key, bundle().files().key);
  for (const std::string_view page : {"/dialog.html", "/index.html", "/nothing", ""}) {
    const auto hashes = bundle().asset_store_csp_hashes(page);
    ASSERT_EQ(hashes.size(), 1u) << page;
    EXPECT_EQ(hashes[0].text, hash.text);
  }
}

TEST(AssetBundle, DamagedStreamsAnswerAbsentAndTheOthersStillServe) {
  const auto& real = bundle().files();
  std::vector<PathHashEntry<StoredBytes>> entries(real.entries.begin(), real.entries.end());
  std::vector<std::vector<std::uint8_t>> kept;
  const std::set<std::string_view> damaged = {"/index.html", "/main.js", "/styles.css"};
  for (auto& entry : entries) {
    std::vector<std::uint8_t> bytes(entry.value.begin(), entry.value.end());
    if (entry.path == "/index.html") bytes.pop_back();  // cut short
    if (entry.path == "/main.js") bytes.push_back(0);   // bytes after the end
    if (entry.path == "/styles.css") bytes.clear();     // nothing at all
    kept.push_back(std::move(bytes));
    entry.value = kept.back();
  }
  const AssetBundle store(PathHashTable<StoredBytes>{real.displacements, entries, real.key},
                          bundle().global_hashes(), bundle().page_hashes());
  for (const auto& entry : entries) {
    if (damaged.count(entry.path)) {
      EXPECT_FALSE(store.asset_store_get(entry.path)) << entry.path;
    } else {
      EXPECT_EQ(store.asset_store_get(entry.path), source_file(entry.path)) << entry.path;
    }
  }
}

TEST(DecodeBrotli, WorksInPiecesAndRefusesDamage) {
  // Larger than several pieces in and out, so that feeding and draining both repeat.
  // Random bytes do not compress, so the stream itself spans many pieces too.
  std::mt19937 random(11);
  std::vector<std::uint8_t> plain;
  for (int i = 0; i < 100000; ++i) plain.push_back(static_cast<std::uint8_t>(random()));
  std::vector<std::uint8_t> stored(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t size = stored.size();
  ASSERT_TRUE(BrotliEncoderCompress(1, 22, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size,
                                    stored.data()));
  stored.resize(size);
  ASSERT_GT(stored.size(), 3 * 4096u);
  EXPECT_EQ(decode_brotli(stored), plain);

  EXPECT_FALSE(decode_brotli(std::span(stored).first(stored.size() / 2)));
  EXPECT_FALSE(decode_brotli(std::span(stored).first(4096)));
  const std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(decode_brotli(garbage));
}

}  // namespace
}  // namespace client
