// Base64: the RFC 4648 vectors both ways, and the texts the strict decoder refuses.
#include "base/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, Rfc4648VectorsRoundTrip) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base::base64_encode(plain), encoded);
    EXPECT_EQ(base::base64_decode(encoded).value(), plain);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base::base64_decode(base::base64_encode(all)).value(), all);
  EXPECT_EQ(base::base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, StrictDecodingRefusesEverythingElse) {
  for (const char* text : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9vYg==Zm9v", "Z===", "Zg==Zg==",
                           "Zm=v", "Zh==", "Zm9=", "Zm-v", "Zm_v", "====", "Zm9v="}) {
    EXPECT_FALSE(base::base64_decode(text).ok()) << text;
  }
  EXPECT_FALSE(base::base64_decode(std::string_view("Zm9v\0\0\0\0", 8)).ok());
}

}  // namespace
