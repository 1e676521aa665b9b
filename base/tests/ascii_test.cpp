// ASCII helpers: hexadecimal digits of both cases, and case folding that leaves everything
// outside A-Z as it is.
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, HexDigitsOfEitherCaseAndNothingElse) {
  const std::pair<char, int> cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'g', -1},    {'G', -1},
      {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xC3', -1}, {'\xFF', -1},
  };
  for (const auto& [c, value] : cases) {
    EXPECT_EQ(base::hex_digit_value(c), value) << int(c);
    EXPECT_EQ(base::is_ascii_hex_digit(c), value >= 0) << int(c);
  }
  // Wide code points: a full-width letter is no digit, whatever its low byte is.
  EXPECT_EQ(base::hex_digit_value(U'\uFF41'), -1);
  EXPECT_EQ(base::hex_digit_value(U'\u0141'), -1);
  EXPECT_EQ(base::hex_digit_value(U'B'), 11);
}

TEST(Ascii, LowerCasingTouchesOnlyAsciiCapitals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"Content-Length", "content-length"},
      {"@[`{", "@[`{"},
      {"AZaz09", "azaz09"},
      // UTF-8 bytes stay as they are: "É" and the Kelvin sign are no ASCII capitals.
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
      {"\xE2\x84\xAA", "\xE2\x84\xAA"},
      {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(base::ascii_lower(text), lower) << text;
  EXPECT_EQ(base::ascii_lower(U'\u00C9'), U'\u00C9');
  EXPECT_EQ(base::ascii_lower(U'Q'), U'q');
}

TEST(Ascii, CaseInsensitiveEquality) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"", "", true},
      {"chunked", "CHUNKED", true},
      {"Transfer-Encoding", "transfer-encoding", true},
      {"chunked", "chunke", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x89", "\xC3\xA9", false},
  };
  for (const auto& [a, b, equal] : cases) EXPECT_EQ(base::ascii_iequals(a, b), equal) << a;
}

}  // namespace
