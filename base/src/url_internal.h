// Helpers shared by the URL parser's source files: code-point handling and the host parser's
// pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/result.h"
#include "base/url.h"

namespace base::url_detail {

// Decodes UTF-8; a malformed sequence becomes U+FFFD, as the URL standard's inputs are
// scalar-value strings.
std::u32string decode_utf8(std::string_view input);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view input);

bool in_encode_set(unsigned char byte, EncodeSet set);
// UTF-8 percent-encodes one code point with the given set and appends it.
void append_encoded(std::string& out, char32_t c, EncodeSet set);

inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }

// UTS 46 ToASCII of a whole domain as domain to ASCII runs it: labels in ASCII (A-labels
// where needed) joined by ".".
Result<std::string> uts46_to_ascii(const std::string& utf8);

// The host parser: the kind of host found and its serialisation.
struct ParsedHost {
  Url::HostKind kind;
  std::string text;
};
Result<ParsedHost> parse_host_cp(std::u32string_view input, bool is_opaque);

}  // namespace base::url_detail
