// Text helpers of the asset handler: lenient UTF-8 reading and escaping for log lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/assets/serve_asset.h"

namespace shell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at the start of `rest`, or, when it is invalid,
// the negated length of its maximal invalid prefix (at least one byte), so that one
// replacement character stands for each broken sequence.
int sequence_length(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    second_low = 0xA0;
  } else if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    second_high = 0x9F;  // no UTF-16 surrogates
  } else if (lead == 0xF0) {
    length = 4;
    second_low = 0x90;
  } else if (in_range(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= rest.size()) return -i;
    const auto byte = static_cast<unsigned char>(rest[i]);
    const bool fits = i == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!fits) return -i;
  }
  return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int length = sequence_length(bytes.substr(i));
    if (length > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      out.append(kReplacement);
      i += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

std::string escape_control_characters(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    unsigned code = 0x100;  // none
    if (byte < 0x20 || byte == 0x7F) {
      code = byte;
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               in_range(static_cast<unsigned char>(text[i + 1]), 0x80, 0x9F)) {
      code = static_cast<unsigned char>(text[i + 1]);  // a C1 control, U+0080 to U+009F
      ++i;
    }
    if (code == 0x100) {
      out.push_back(text[i]);
      continue;
    }
    out += "\\u{";
    out.push_back(kHex[code >> 4]);
    out.push_back(kHex[code & 0xF]);
    out.push_back('}');
  }
  return out;
}

}  // namespace shell
