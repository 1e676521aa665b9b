// URL hosts: percent-encoding, domains to ASCII (UTS 46 through ICU), IPv4, IPv6 and opaque hosts.
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "url_internal.h"

namespace base {
namespace url_detail {

std::u32string decode_utf8(std::string_view input) {
  std::u32string out;
  out.reserve(input.size());
  size_t i = 0;
  while (i < input.size()) {
    auto b = static_cast<unsigned char>(input[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    bool good = len > 0 && i + len <= input.size();
    for (int k = 1; good && k < len; ++k) {
      auto cb = static_cast<unsigned char>(input[i + k]);
      if ((cb & 0xC0) != 0x80) {
        good = false;
        break;
      }
      cp = (cp << 6) | (cb & 0x3F);
    }
    if (good && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
    if (good) {
      out.push_back(cp);
      i += len;
    } else {
      // One replacement character per maximal bad subpart, like the Encoding standard.
      out.push_back(0xFFFD);
      ++i;
      while (i < input.size() && (static_cast<unsigned char>(input[i]) & 0xC0) == 0x80 && len > 1) {
        ++i;
        --len;
      }
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char32_t c : input) append_utf8(out, c);
  return out;
}

bool in_encode_set(unsigned char b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  if (set == EncodeSet::c0_control) return false;
  if (set == EncodeSet::fragment) return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
  bool query = b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
  if (set == EncodeSet::query) return query;
  if (set == EncodeSet::special_query) return query || b == '\'';
  bool path = query || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
  if (set == EncodeSet::path) return path;
  bool userinfo = path || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
                  (b >= '[' && b <= '^') || b == '|';
  if (set == EncodeSet::userinfo) return userinfo;
  return userinfo || (b >= '$' && b <= '&') || b == '+' || b == ',';
}

void append_encoded(std::string& out, char32_t c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  append_utf8(bytes, c);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (in_encode_set(b, set)) {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

namespace {

// UTS 46 as the URL standard runs it: non-transitional processing, CheckBidi and CheckJoiners
// on, UseSTD3ASCIIRules off. This is ICU's implementation, the one the web engine runs on the
// same addresses, so that a host this layer takes is one the engine takes too. The instance is
// immutable, shared by every thread, and kept for the life of the process.
const UIDNA* uts46() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

// CheckHyphens and VerifyDnsLength are off in the URL standard; ICU has no options for them
// and reports what they would find as errors of their own, which are left out of the verdict.
constexpr uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

Result<std::string> uts46_to_ascii(const std::string& utf8) {
  const UIDNA* idna = uts46();
  if (!idna) return Error{"invalid domain: the IDNA tables cannot be loaded"};
  // ICU counts in 32-bit lengths; a host this long is no name that anyone can reach.
  constexpr std::size_t kMaxInput = 1 << 24;
  if (utf8.size() > kMaxInput) return Error{"invalid domain: the name is too long"};
  // Most results fit in this; for a longer one ICU reports the length, and it is asked again.
  std::string out(utf8.size() * 2 + 64, '\0');
  for (;;) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        uidna_nameToASCII_UTF8(idna, utf8.data(), static_cast<int32_t>(utf8.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(length) > out.size()) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0)
      return Error{"invalid domain: the name cannot be converted to ASCII"};
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

namespace {

bool is_forbidden_host_cp(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_cp(char32_t c) {
  return is_forbidden_host_cp(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::vector<std::u32string_view> split_dots(std::u32string_view s) {
  std::vector<std::u32string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find(U'.', start);
    if (dot == std::u32string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// The IPv4 number parser: a value (saturated well above 2^32) or absent on failure.
std::optional<uint64_t> parse_ipv4_number(std::u32string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  uint64_t value = 0;
  for (char32_t c : input) {
    int digit;
    if (is_ascii_digit(c)) {
      digit = static_cast<int>(c - '0');
    } else if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_digit_value(c);
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    // Saturation keeps the comparison against 2^32 exact without overflow.
    value = std::min<uint64_t>(value * radix + digit, uint64_t{1} << 40);
  }
  return value;
}

bool ends_in_number(std::u32string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::u32string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<ParsedHost> parse_ipv4(std::u32string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Error{"invalid IPv4 address: too many parts"};
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return Error{"invalid IPv4 address: a part is not a number"};
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Error{"invalid IPv4 address: a part is out of range"};
  }
  uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return Error{"invalid IPv4 address: out of range"};
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string text;
  for (int i = 3; i >= 0; --i) {
    text += std::to_string((ipv4 >> (8 * i)) & 0xFF);
    if (i) text += '.';
  }
  return ParsedHost{Url::HostKind::ipv4, text};
}

Result<ParsedHost> parse_ipv6(std::u32string_view input) {
  const Error invalid{"invalid IPv6 address"};
  std::array<uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  size_t p = 0;
  auto at = [&](size_t i) -> char32_t { return i < input.size() ? input[i] : 0xFFFFFFFF; };
  const char32_t eof = 0xFFFFFFFF;
  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != eof) {
    if (piece == 8) return invalid;
    if (at(p) == ':') {
      if (compress) return invalid;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return invalid;
      p -= length;
      if (piece > 6) return invalid;
      int seen = 0;
      while (at(p) != eof) {
        std::optional<unsigned> v4;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) {
            ++p;
          } else {
            return invalid;
          }
        }
        if (!is_ascii_digit(at(p))) return invalid;
        while (is_ascii_digit(at(p))) {
          unsigned number = at(p) - '0';
          if (!v4) {
            v4 = number;
          } else if (*v4 == 0) {
            return invalid;
          } else {
            *v4 = *v4 * 10 + number;
          }
          if (*v4 > 255) return invalid;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *v4);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return invalid;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == eof) return invalid;
    } else if (at(p) != eof) {
      return invalid;
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress) {
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid;
  }
  // Serialise, compressing the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j;
  }
  std::string text = "[";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      text += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string h;
    unsigned v = address[i];
    do {
      h.insert(h.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v);
    text += h;
    if (i != 7) text += ':';
  }
  text += ']';
  return ParsedHost{Url::HostKind::ipv6, text};
}

Result<ParsedHost> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input) {
    if (is_forbidden_host_cp(c)) return Error{"forbidden host code point"};
  }
  std::string text;
  for (char32_t c : input) append_encoded(text, c, EncodeSet::c0_control);
  return ParsedHost{input.empty() ? Url::HostKind::empty : Url::HostKind::opaque, text};
}

// Domain to ASCII with beStrict false.
Result<std::string> domain_to_ascii(std::u32string_view domain) {
  bool ascii = std::all_of(domain.begin(), domain.end(), [](char32_t c) { return c < 0x80; });
  bool punycode = false;
  for (auto label : split_dots(domain)) {
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-')
      punycode = true;
  }
  std::string result;
  if (ascii && !punycode) {
    // Where nothing needs mapping, UTS 46 amounts to lowercasing.
    for (char32_t c : domain) result.push_back(static_cast<char>(ascii_lower(c)));
  } else {
    auto converted = uts46_to_ascii(encode_utf8(domain));
    if (!converted) return converted.error();
    result = std::move(converted).value();
  }
  if (result.empty()) return Error{"invalid domain: empty host"};
  for (char c : result) {
    if (is_forbidden_domain_cp(static_cast<unsigned char>(c)))
      return Error{"forbidden domain code point"};
  }
  return result;
}

}  // namespace

Result<ParsedHost> parse_host_cp(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input[0] == '[') {
    if (input.back() != ']' || input.size() < 2) return Error{"invalid IPv6 address: unclosed"};
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return Error{"host missing"};
  std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii.error();
  std::u32string ascii_cp(ascii->begin(), ascii->end());
  if (ends_in_number(ascii_cp)) return parse_ipv4(ascii_cp);
  return ParsedHost{Url::HostKind::domain, std::move(ascii).value()};
}

}  // namespace url_detail

std::string percent_encode(std::string_view input, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(input.size());
  for (char ch : input) {
    auto b = static_cast<unsigned char>(ch);
    if (url_detail::in_encode_set(b, set)) {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out.push_back(
          static_cast<char>(hex_digit_value(input[i + 1]) * 16 + hex_digit_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  auto host = url_detail::parse_host_cp(url_detail::decode_utf8(input), is_opaque);
  if (!host) return host.error();
  return std::move(host).value().text;
}

}  // namespace base
