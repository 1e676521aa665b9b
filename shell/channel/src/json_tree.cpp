// Reading a page's arguments in one pass, without the general reader's token bookkeeping:
// a call's arguments are read on every call, and this pass is most of a call's own cost.
#include "json_tree.h"

#include <charconv>
#include <cmath>
#include <string>

#include "base/ascii.h"

namespace shell::channel {

namespace {

class Reader {
 public:
  Reader(std::string_view text, int max_depth)
      : at_(text.data()), end_(text.data() + text.size()), depth_left_(max_depth) {}

  bool read_document(nlohmann::json& out) {
    if (end_ - at_ >= 3 && at_[0] == '\xEF' && at_[1] == '\xBB' && at_[2] == '\xBF') at_ += 3;
    skip_space();
    if (!read_value(out)) return false;
    skip_space();
    return at_ == end_;
  }

 private:
  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool literal(std::string_view word) {
    if (std::string_view(at_, size_t(end_ - at_)).substr(0, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool read_value(nlohmann::json& out) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return read_object(out);
      case '[':
        return read_array(out);
      case '"': {
        std::string text;
        if (!read_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return read_number(out);
    }
  }

  // A container beyond the nesting bound is refused, which bounds the reader's recursion too.
  bool read_object(nlohmann::json& out) {
    if (--depth_left_ < 0) return false;
    ++at_;
    out = nlohmann::json::object();
    auto& object = out.get_ref<nlohmann::json::object_t&>();
    skip_space();
    if (at_ != end_ && *at_ == '}') {
      ++at_;
      ++depth_left_;
      return true;
    }
    std::string key;
    for (;;) {
      if (at_ == end_ || *at_ != '"' || !read_string(key)) return false;
      skip_space();
      if (at_ == end_ || *at_ != ':') return false;
      ++at_;
      skip_space();
      // A key given again takes the later value, as the general reader does.
      nlohmann::json& value = object[key];
      if (!read_value(value)) return false;
      skip_space();
      if (at_ == end_) return false;
      if (*at_ == '}') {
        ++at_;
        ++depth_left_;
        return true;
      }
      if (*at_++ != ',') return false;
      skip_space();
    }
  }

  bool read_array(nlohmann::json& out) {
    if (--depth_left_ < 0) return false;
    ++at_;
    out = nlohmann::json::array();
    auto& array = out.get_ref<nlohmann::json::array_t&>();
    skip_space();
    if (at_ != end_ && *at_ == ']') {
      ++at_;
      ++depth_left_;
      return true;
    }
    for (;;) {
      if (!read_value(array.emplace_back())) return false;
      skip_space();
      if (at_ == end_) return false;
      if (*at_ == ']') {
        ++at_;
        ++depth_left_;
        return true;
      }
      if (*at_++ != ',') return false;
      skip_space();
    }
  }

  // The four hex digits after "\u", or -1.
  int read_unit() {
    if (end_ - at_ < 4) return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = base::hex_digit_value(at_[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    at_ += 4;
    return unit;
  }

  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }

  bool read_escape(std::string& out) {
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    int unit = read_unit();
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    unsigned code = unsigned(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high half stands only before a low half.
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      at_ += 2;
      int low = read_unit();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + unsigned(low - 0xDC00);
    }
    append_utf8(out, code);
    return true;
  }

  bool read_string(std::string& out) {
    ++at_;
    out.clear();
    for (;;) {
      // The plain run up to the next quote, escape, control or non-ASCII byte goes in at once.
      const char* run = at_;
      while (at_ != end_ && *at_ != '"' && *at_ != '\\' &&
             static_cast<unsigned char>(*at_) >= 0x20 && static_cast<unsigned char>(*at_) < 0x80)
        ++at_;
      out.append(run, size_t(at_ - run));
      if (at_ == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        ++at_;
        if (!read_escape(out)) return false;
      } else if (c < 0x20) {
        return false;
      } else {
        const size_t length = utf8_sequence_length(std::string_view(at_, size_t(end_ - at_)));
        if (length == 0) return false;
        out.append(at_, length);
        at_ += length;
      }
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  bool read_number(nlohmann::json& out) {
    const char* start = at_;
    if (at_ != end_ && *at_ == '-') ++at_;
    if (at_ == end_ || !is_digit(*at_)) return false;
    if (*at_ == '0')
      ++at_;
    else
      while (at_ != end_ && is_digit(*at_)) ++at_;
    bool integer = true;
    if (at_ != end_ && *at_ == '.') {
      integer = false;
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      integer = false;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    if (integer) {
      // As the general reader: an integer that fits its kind, else a double.
      if (*start == '-') {
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(start, at_, value);
        if (error == std::errc() && end == at_) {
          out = value;
          return true;
        }
      } else {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(start, at_, value);
        if (error == std::errc() && end == at_) {
          out = value;
          return true;
        }
      }
    }
    // Doubles are read without the locale's decimal point, and correctly rounded, as the
    // general reader rounds them. A number beyond a double's range, rare as it is, goes to the
    // general reader, which refuses one too large and takes one too small as it rounds.
    double value = 0;
    auto [end, error] = std::from_chars(start, at_, value);
    if (error == std::errc::result_out_of_range) {
      nlohmann::json read = nlohmann::json::parse(start, at_, nullptr, /*allow_exceptions=*/false);
      if (read.is_discarded()) return false;
      out = std::move(read);
      return true;
    }
    if (error != std::errc() || end != at_ || !std::isfinite(value)) return false;
    out = value;
    return true;
  }

  const char* at_;
  const char* end_;
  int depth_left_;
};

}  // namespace

std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  const unsigned lead = byte(0);
  if (in(lead, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (in(lead, 0xE0, 0xEF)) {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return in(byte(1), lo, hi) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(lead, 0xF0, 0xF4)) {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return in(byte(1), lo, hi) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

std::optional<nlohmann::json> read_json_tree(std::string_view text, int max_depth) {
  nlohmann::json out;
  if (!Reader(text, max_depth).read_document(out)) return std::nullopt;
  return out;
}

}  // namespace shell::channel
