// Minisign verification against signatures made by the minisign tool itself.
#include "shell/updater/signature.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "test_support.h"

namespace {

using shell::updater::verify_update_signature;
using namespace updater_test;

const std::string kData = "MZ installer bytes \x01\x02\x03 and more";

std::string decoded(const std::string& b64) { return base::base64_decode(b64).value(); }

// The signature file with one of its four lines replaced, as base64 again.
std::string with_line(const std::string& signature_b64, size_t index, const std::string& line) {
  std::string text = decoded(signature_b64);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.at(index) = line;
  std::string joined;
  for (const auto& l : lines) joined += l + "\n";
  return base64_of(joined);
}

std::string line_of(const std::string& signature_b64, size_t index) {
  std::string text = decoded(signature_b64);
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(UpdateSignature, BothAlgorithmsVerify) {
  const auto& key = fixtures().key;
  for (bool legacy : {false, true}) {
    std::string signature = key.sign_bytes(kData, legacy);
    // The tool writes "ED" for prehashed signatures and "Ed" for legacy ones.
    EXPECT_EQ(base::base64_decode(line_of(signature, 1)).value()[1], legacy ? 'd' : 'D');
    auto verified = verify_update_signature(bytes_of(kData), signature, key.pubkey_base64());
    EXPECT_TRUE(verified.ok()) << "legacy=" << legacy << ": " << verified.message();
  }
  // An empty package is signed and verified like any other.
  EXPECT_TRUE(verify_update_signature({}, key.sign_bytes(""), key.pubkey_base64()).ok());
}

TEST(UpdateSignature, Refusals) {
  const auto& key = fixtures().key;
  const std::string pubkey = key.pubkey_base64();
  const std::string prehashed = key.sign_bytes(kData);
  const std::string legacy = key.sign_bytes(kData, true);
  std::string changed = kData;
  changed[3] ^= 1;
  const std::string global_line = line_of(prehashed, 3);
  std::string short_line = line_of(prehashed, 1);
  short_line.resize(short_line.size() - 4);

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::string pubkey;
    const char* message_part;
  };
  const Case cases[] = {
      {"another key", kData, fixtures().other_key.sign_bytes(kData), pubkey, "another key"},
      {"changed data", changed, prehashed, pubkey, "does not match"},
      {"changed data, legacy", changed, legacy, pubkey, "does not match"},
      {"truncated download", kData.substr(0, kData.size() - 5), prehashed, pubkey,
       "does not match"},
      {"edited trusted comment", kData,
       with_line(prehashed, 2, "trusted comment: timestamp:0\tfile:other"), pubkey,
       "global signature"},
      {"global signature of another file", kData,
       with_line(prehashed, 3, line_of(key.sign_bytes("other"), 3)), pubkey, "global signature"},
      {"bad base64", kData, "!!" + prehashed, pubkey, "base64"},
      {"trailing junk after the base64", kData, prehashed + "#", pubkey, "base64"},
      {"trailing junk inside the signature line", kData,
       with_line(prehashed, 1, line_of(prehashed, 1) + "@@"), pubkey, "base64"},
      {"short signature line", kData, with_line(prehashed, 1, short_line), pubkey, "length"},
      {"not a trusted comment", kData, with_line(prehashed, 2, "comment: x"), pubkey,
       "trusted comment"},
      {"missing global signature", kData,
       base64_of(decoded(prehashed).substr(0, decoded(prehashed).find(global_line))), pubkey,
       "incomplete"},
      {"signature as public key", kData, prehashed, prehashed, "public key"},
      {"public key with junk", kData, prehashed, pubkey + "AAAA", "public key"},
      {"not UTF-8", kData, base64_of("untrusted comment: \xff\n"), pubkey, "UTF-8"},
  };
  for (const auto& c : cases) {
    auto verified = verify_update_signature(bytes_of(c.data), c.signature, c.pubkey);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_NE(verified.message().find(c.message_part), std::string::npos)
        << c.name << ": " << verified.message();
  }
}

}  // namespace
