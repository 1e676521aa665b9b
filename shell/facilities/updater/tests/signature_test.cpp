// Minisign verification against signatures made by the minisign tool itself.
#include "shell/facilities/updater/signature.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "test_support.h"

namespace {

using shell::updater::check_signed_version;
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
    auto verified =
        verify_update_signature(bytes_of(kData), signature, key.pubkey_base64(), "1.0.8");
    EXPECT_TRUE(verified.ok()) << "legacy=" << legacy << ": " << verified.message();
  }
  // An empty package is signed and verified like any other.
  EXPECT_TRUE(verify_update_signature({}, key.sign_bytes(""), key.pubkey_base64(), "1.0.8").ok());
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
    auto verified = verify_update_signature(bytes_of(c.data), c.signature, c.pubkey, "1.0.8");
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_NE(verified.message().find(c.message_part), std::string::npos)
        << c.name << ": " << verified.message();
  }
}

TEST(UpdateSignature, TrustedCommentMustNameTheOfferedVersion) {
  struct Case {
    const char* comment;
    const char* offered;
    bool agrees;
  };
  const Case cases[] = {
      // Comments that name no version agree with any, as minisign's default one.
      {"timestamp:1717171717\tfile:varuvider.zip\thashed", "1.0.8", true},
      {"", "1.0.8", true},
      {"built on 10.0.0.1 at 12.30", "1.0.8", true},
      {"varuvider1.0.5", "1.0.8", true},
      // The version named where a word starts, however the signer wrote it.
      {"varuvider 1.0.8 demo package", "1.0.8", true},
      {"timestamp:1717171717\tfile:varuvider-1.0.8.zip\thashed", "1.0.8", true},
      {"varuvider_1.0.8_x64-setup.exe", "1.0.8", true},
      {"varuvider-1.0.8-setup.exe", "1.0.8", true},
      {"release v1.0.8", "1.0.8", true},
      {"varuvider 1.0.8-rc.1 package", "1.0.8-rc.1", true},
      {"from 1.0.7 to 1.0.8", "1.0.8", true},
      // Another version: an older package served under a newer manifest.
      {"varuvider 1.0.5 demo package", "9.9.9", false},
      {"file:varuvider_1.0.5_x64-setup.exe", "1.0.8", false},
      {"varuvider 1.0.80", "1.0.8", false},
      {"varuvider 11.0.8", "1.0.8", false},
      {"varuvider 1.0.8", "1.0.8+2", false},
      {"varuvider 1.0.8-rc.10", "1.0.8-rc.1", false},
      {"varuvider 1.0.8.1", "1.0.8", true},
      {"varuvider 10.0.0.1 and 1.0.7", "1.0.8", false},
  };
  for (const auto& c : cases) {
    auto agreed = check_signed_version(c.comment, c.offered);
    EXPECT_EQ(agreed.ok(), c.agrees) << c.comment << " / " << c.offered;
  }
  auto refused = check_signed_version("varuvider 1.0.5 demo package", "9.9.9");
  EXPECT_EQ(refused.message(),
            "the package's signature names version 1.0.5 in its trusted comment, not the offered "
            "version 9.9.9: an older package may not be installed as a newer one");
}

TEST(UpdateSignature, AnOlderSignedPackageIsRefusedUnderANewerVersion) {
  const auto& key = fixtures().key;
  fs::path file = fixtures().dir.path() / "old-package.zip";
  write_file(file, kData);
  std::string signature = key.sign(file, false, "varuvider 1.0.5 demo package");
  EXPECT_TRUE(
      verify_update_signature(bytes_of(kData), signature, key.pubkey_base64(), "1.0.5").ok());
  auto verified = verify_update_signature(bytes_of(kData), signature, key.pubkey_base64(), "9.9.9");
  ASSERT_FALSE(verified.ok());
  EXPECT_NE(verified.message().find("names version 1.0.5"), std::string::npos)
      << verified.message();
}

}  // namespace
