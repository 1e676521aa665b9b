// ASCII character helpers for the readers of outside text: hexadecimal digits and case folding
// that leave every other byte, non-ASCII ones included, as it is.
#pragma once

#include <algorithm>
#include <concepts>
#include <string>
#include <string_view>

namespace base {

// The value of a hexadecimal digit of either case, or -1 for any other character.
template <std::integral Char>
constexpr int hex_digit_value(Char c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

template <std::integral Char>
constexpr bool is_ascii_hex_digit(Char c) {
  return hex_digit_value(c) >= 0;
}

// A-Z to a-z; any other character, a byte of a UTF-8 sequence included, stays as it is.
template <std::integral Char>
constexpr Char ascii_lower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Equal but for the case of ASCII letters, as header names and URL schemes compare.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

}  // namespace base
