// Carries regular expressions of ECMAScript's "v" (unicode sets) mode over to PCRE2 syntax.
//
// PCRE2 differs from ECMAScript in places that change what a pattern matches: "." and "\s"
// cover other characters, "$" may match before a final newline, a quantifier may follow a
// quantifier (possessive), lone braces are literals, and classes have no set operations.
// Every construct is therefore rewritten into a PCRE2 form with the ECMAScript meaning, and
// anything that is invalid in "v" mode, or that has no faithful PCRE2 form here, is an error.
//
// One difference lies in matching itself: ECMAScript refuses a pass through a group under a
// quantifier that may repeat it zero times when the pass takes nothing ("(b*)?" on "" skips
// the group, which stays undefined), where PCRE2 records an empty capture. A capturing group
// under such a quantifier is therefore followed by a callout, and the matcher's callout
// refuses the pass when the group took nothing (kEmptyPassCallout).
#include <string>

#include "base/ascii.h"
#include "url_pattern_internal.h"

namespace base::url_pattern_detail {
namespace {

constexpr const char* kDot = "[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";
constexpr const char* kSpaceItems =
    "\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}"
    "\\x{3000}\\x{feff}";
constexpr const char* kAnyCharacter = "(?s:.)";

std::string hex_escape(char32_t cp) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  do {
    hex.insert(hex.begin(), digits[cp & 0xF]);
    cp >>= 4;
  } while (cp);
  return "\\x{" + hex + "}";
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool in(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// One operand of a class: either items that can stand inside a PCRE2 bracket, or an atom
// that matches exactly one character.
struct ClassSet {
  bool simple = true;
  std::string items;   // bracket items, when simple
  std::string atom;    // a one-character atom, when not simple
  bool range = false;  // a range, which may only stand in a union

  std::string as_atom() const {
    if (!simple) return atom;
    if (items.empty()) return "(?!)";
    return "[" + items + "]";
  }
};

class Translator {
 public:
  explicit Translator(std::u32string source) : s_(std::move(source)) {}

  Result<std::string> run() {
    struct OpenGroup {
      bool quantifiable;  // whether the group may be quantified when closed
      bool capturing;
      std::size_t start;  // where the group begins in the output
    };
    std::vector<OpenGroup> groups;
    bool quantifiable = false;
    while (i_ < s_.size()) {
      // Only a quantifier right behind a capturing group's ")" may wrap that group.
      if (s_[i_] != '*' && s_[i_] != '+' && s_[i_] != '?' && s_[i_] != '{')
        closed_capture_ = std::string::npos;
      char32_t c = s_[i_];
      if (c == '\\') {
        auto r = escape(quantifiable);
        if (!r) return r.error();
        continue;
      }
      if (c == '[') {
        ++i_;
        auto set = character_class();
        if (!set) return set.error();
        out_ += set->as_atom();
        quantifiable = true;
        continue;
      }
      if (c == '(') {
        ++i_;
        const std::size_t start = out_.size();
        if (i_ < s_.size() && s_[i_] == '?') {
          std::u32string_view rest = std::u32string_view(s_).substr(i_ + 1);
          if (rest.starts_with(U":")) {
            out_ += "(?:";
            i_ += 2;
            groups.push_back({true, false, start});
          } else if (rest.starts_with(U"=") || rest.starts_with(U"!")) {
            out_ += "(?" + std::string(1, static_cast<char>(rest[0]));
            i_ += 2;
            groups.push_back({false, false, start});
          } else if (rest.starts_with(U"<=") || rest.starts_with(U"<!")) {
            out_ += "(?<" + std::string(1, static_cast<char>(rest[1]));
            i_ += 3;
            groups.push_back({false, false, start});
          } else if (rest.starts_with(U"<")) {
            return fail("named groups inside a regular expression group are not supported");
          } else {
            return fail("invalid group");
          }
        } else {
          out_ += "(";
          groups.push_back({true, true, start});
        }
        quantifiable = false;
        continue;
      }
      if (c == ')') {
        if (groups.empty()) return fail("unmatched ')'");
        quantifiable = groups.back().quantifiable;
        if (groups.back().capturing) closed_capture_ = groups.back().start;
        groups.pop_back();
        out_ += ")";
        ++i_;
        continue;
      }
      if (c == '*' || c == '+' || c == '?' || c == '{') {
        auto r = quantifier(quantifiable);
        if (!r) return r.error();
        quantifiable = false;
        continue;
      }
      if (c == '}' || c == ']') return fail("lone '" + std::string(1, static_cast<char>(c)) + "'");
      ++i_;
      if (c == '.') {
        out_ += kDot;
        quantifiable = true;
      } else if (c == '^' || c == '$') {
        out_ += static_cast<char>(c);
        quantifiable = false;
      } else if (c == '|') {
        out_ += '|';
        quantifiable = false;
      } else {
        out_ += literal(c);
        quantifiable = true;
      }
    }
    if (!groups.empty()) return fail("unterminated group");
    return std::move(out_);
  }

 private:
  Error fail(const std::string& why) const {
    return Error{"invalid regular expression: " + why + " (at " + std::to_string(i_) + ")"};
  }

  static std::string literal(char32_t c) {
    if (c < 0x80 && (is_letter(c) || is_digit(c))) return std::string(1, static_cast<char>(c));
    if (c < 0x80 && c > 0x20 && c != 0x7f) return std::string("\\") + static_cast<char>(c);
    return hex_escape(c);
  }

  Result<void> quantifier(bool quantifiable) {
    std::size_t start = i_;
    char32_t c = s_[i_];
    std::string q;
    if (c == '{') {
      std::size_t j = i_ + 1;
      auto number = [&](unsigned long long& value) {
        std::size_t from = j;
        value = 0;
        while (j < s_.size() && is_digit(s_[j])) {
          if (value < 1000000000ULL) value = value * 10 + (s_[j] - '0');
          ++j;
        }
        return j > from;
      };
      unsigned long long low = 0, high = 0;
      bool has_high = false, open_ended = false;
      if (!number(low)) return fail("lone '{'");
      if (j < s_.size() && s_[j] == ',') {
        ++j;
        if (number(high))
          has_high = true;
        else
          open_ended = true;
      }
      if (j >= s_.size() || s_[j] != '}') return fail("lone '{'");
      ++j;
      if (has_high && high < low) return fail("numbers out of order in a {} quantifier");
      if (low > 65535 || (has_high && high > 65535))
        return fail("a {} quantifier is too large for this layer");
      q = "{" + std::to_string(low);
      if (has_high)
        q += "," + std::to_string(high);
      else if (open_ended)
        q += ",";
      q += "}";
      i_ = j;
    } else {
      q = std::string(1, static_cast<char>(c));
      ++i_;
    }
    if (!quantifiable) {
      i_ = start;
      return fail("nothing to repeat");
    }
    if (i_ < s_.size() && s_[i_] == '?') {
      q += '?';
      ++i_;
    }
    const bool may_skip = c == '*' || c == '?' || q.starts_with("{0}") || q.starts_with("{0,");
    if (may_skip && closed_capture_ != std::string::npos) {
      // "(x)?" becomes "(?:(x)(?C1))?": the callout refuses a pass that took nothing.
      out_.insert(closed_capture_, "(?:");
      out_ += "(?C" + std::to_string(kEmptyPassCallout) + "))";
    }
    closed_capture_ = std::string::npos;
    out_ += q;
    return ok();
  }

  // Reads "\u" escapes (after the "u"), joining a surrogate pair written as two escapes.
  Result<char32_t> unicode_escape() {
    auto four = [&](std::size_t at, char32_t& value) {
      if (at + 4 > s_.size()) return false;
      value = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        if (!is_ascii_hex_digit(s_[at + k])) return false;
        value = value * 16 + static_cast<char32_t>(hex_digit_value(s_[at + k]));
      }
      return true;
    };
    if (i_ < s_.size() && s_[i_] == '{') {
      std::size_t j = i_ + 1;
      char32_t value = 0;
      while (j < s_.size() && is_ascii_hex_digit(s_[j])) {
        value = value * 16 + static_cast<char32_t>(hex_digit_value(s_[j]));
        if (value > 0x10FFFF) return fail("a \\u{} escape beyond U+10FFFF");
        ++j;
      }
      if (j == i_ + 1 || j >= s_.size() || s_[j] != '}') return fail("invalid \\u{} escape");
      i_ = j + 1;
      if (value >= 0xD800 && value <= 0xDFFF) return fail("lone surrogates are not supported");
      return value;
    }
    char32_t value = 0;
    if (!four(i_, value)) return fail("invalid \\u escape");
    i_ += 4;
    if (value >= 0xD800 && value <= 0xDBFF) {
      char32_t low = 0;
      if (i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u' && four(i_ + 2, low) &&
          low >= 0xDC00 && low <= 0xDFFF) {
        i_ += 6;
        return 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    if (value >= 0xD800 && value <= 0xDFFF) return fail("lone surrogates are not supported");
    return value;
  }

  // A character escape (the part after the backslash) that stands for one code point, in
  // or out of a class. Absent when the escape is of another kind.
  Result<std::optional<char32_t>> character_escape(bool in_class) {
    char32_t c = s_[i_];
    switch (c) {
      case 'f':
        ++i_;
        return std::optional<char32_t>(0x0C);
      case 'n':
        ++i_;
        return std::optional<char32_t>(0x0A);
      case 'r':
        ++i_;
        return std::optional<char32_t>(0x0D);
      case 't':
        ++i_;
        return std::optional<char32_t>(0x09);
      case 'v':
        ++i_;
        return std::optional<char32_t>(0x0B);
      case 'c':
        if (i_ + 1 < s_.size() && is_letter(s_[i_ + 1])) {
          i_ += 2;
          return std::optional<char32_t>(s_[i_ - 1] % 32);
        }
        return fail("invalid \\c escape");
      case '0':
        if (i_ + 1 < s_.size() && is_digit(s_[i_ + 1])) return fail("invalid decimal escape");
        ++i_;
        return std::optional<char32_t>(0);
      case 'x':
        if (i_ + 2 < s_.size() && is_ascii_hex_digit(s_[i_ + 1]) &&
            is_ascii_hex_digit(s_[i_ + 2])) {
          i_ += 3;
          return std::optional<char32_t>(static_cast<char32_t>(hex_digit_value(s_[i_ - 2]) * 16 +
                                                               hex_digit_value(s_[i_ - 1])));
        }
        return fail("invalid \\x escape");
      case 'u': {
        ++i_;
        auto cp = unicode_escape();
        if (!cp) return cp.error();
        return std::optional<char32_t>(cp.value());
      }
      default:
        break;
    }
    if (in(c, U"^$\\.*+?()[]{}|/")) {
      ++i_;
      return std::optional<char32_t>(c);
    }
    if (in_class) {
      if (in(c, U"&-!#%,:;<=>@`~")) {
        ++i_;
        return std::optional<char32_t>(c);
      }
      if (c == 'b') {
        ++i_;
        return std::optional<char32_t>(0x08);
      }
    }
    return std::optional<char32_t>();
  }

  // A class escape (\d \D \s \S \w \W \p{..} \P{..}) after the backslash, as a class operand.
  Result<std::optional<ClassSet>> class_escape() {
    char32_t c = s_[i_];
    ClassSet set;
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        ++i_;
        set.items = std::string("\\") + static_cast<char>(c);
        return std::optional<ClassSet>(set);
      case 's':
        ++i_;
        set.items = kSpaceItems;
        return std::optional<ClassSet>(set);
      case 'S':
        ++i_;
        set.simple = false;
        set.atom = std::string("[^") + kSpaceItems + "]";
        return std::optional<ClassSet>(set);
      case 'p':
      case 'P': {
        std::size_t close = s_.find('}', i_);
        if (i_ + 1 >= s_.size() || s_[i_ + 1] != '{' || close == std::u32string::npos) {
          return fail("invalid property escape");
        }
        std::string body = to_utf8(std::u32string_view(s_).substr(i_ + 2, close - i_ - 2));
        for (char b : body) {
          if (!(is_letter(static_cast<unsigned char>(b)) ||
                is_digit(static_cast<unsigned char>(b)) || b == '_' || b == '=')) {
            return fail("invalid property escape");
          }
        }
        std::string name = body;
        if (auto eq = body.find('='); eq != std::string::npos) {
          std::string key = body.substr(0, eq);
          std::string value = body.substr(eq + 1);
          if (key == "General_Category" || key == "gc")
            name = value;
          else if (key == "Script" || key == "sc")
            name = "sc:" + value;
          else if (key == "Script_Extensions" || key == "scx")
            name = "scx:" + value;
          else
            return fail("unknown property '" + key + "'");
        }
        if (name.empty()) return fail("invalid property escape");
        i_ = close + 1;
        set.items = std::string("\\") + static_cast<char>(c) + "{" + name + "}";
        return std::optional<ClassSet>(set);
      }
      default:
        return std::optional<ClassSet>();
    }
  }

  Result<void> escape(bool& quantifiable) {
    ++i_;  // the backslash
    if (i_ >= s_.size()) return fail("a backslash at the end");
    char32_t c = s_[i_];
    if (c == 'b' || c == 'B') {
      ++i_;
      out_ += std::string("\\") + static_cast<char>(c);
      quantifiable = false;
      return ok();
    }
    if (is_digit(c) && c != '0') {
      unsigned long long n = 0;
      while (i_ < s_.size() && is_digit(s_[i_])) {
        if (n < 100000) n = n * 10 + (s_[i_] - '0');
        ++i_;
      }
      out_ += "\\g{" + std::to_string(n) + "}";
      quantifiable = true;
      return ok();
    }
    if (c == 'k') return fail("named back references are not supported");
    auto set = class_escape();
    if (!set) return set.error();
    if (set.value()) {
      out_ += set.value()->as_atom();
      quantifiable = true;
      return ok();
    }
    auto cp = character_escape(false);
    if (!cp) return cp.error();
    if (!cp.value()) return fail("invalid escape '\\" + to_utf8(std::u32string(1, c)) + "'");
    out_ += literal(*cp.value());
    quantifiable = true;
    return ok();
  }

  // A single class character (not a nested class or class escape), or absent.
  Result<std::optional<char32_t>> class_character() {
    char32_t c = s_[i_];
    if (c == '\\') {
      ++i_;
      if (i_ >= s_.size()) return fail("a backslash at the end");
      auto cp = character_escape(true);
      if (!cp) return cp.error();
      if (!cp.value()) return fail("invalid escape in a class");
      return cp;
    }
    if (in(c, U"()[]{}/-|"))
      return fail("'" + std::string(1, static_cast<char>(c)) + "' must be escaped in a class");
    if (i_ + 1 < s_.size() && s_[i_ + 1] == c && in(c, U"&!#$%*+,.:;<=>?@^`~")) {
      return fail("a doubled punctuator is reserved in a class");
    }
    ++i_;
    return std::optional<char32_t>(c);
  }

  // One operand: a nested class, a class escape, or a character (with its range, when
  // ranges are allowed).
  Result<ClassSet> class_operand(bool allow_range) {
    if (i_ >= s_.size()) return fail("unterminated class");
    if (s_[i_] == '[') {
      ++i_;
      return character_class();
    }
    if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
      if (s_[i_ + 1] == 'q') return fail("string literals in a class are not supported");
      std::size_t save = i_;
      ++i_;
      auto set = class_escape();
      if (!set) return set.error();
      if (set.value()) return std::move(*set.value());
      i_ = save;
    }
    auto first = class_character();
    if (!first) return first.error();
    ClassSet set;
    char32_t low = *first.value();
    if (allow_range && i_ + 1 < s_.size() && s_[i_] == '-' && s_[i_ + 1] != '-') {
      ++i_;
      if (s_[i_] == '[' || (s_[i_] == '\\' && i_ + 1 < s_.size() && in(s_[i_ + 1], U"dDsSwWpPq"))) {
        return fail("a range needs a character at both ends");
      }
      auto second = class_character();
      if (!second) return second.error();
      char32_t high = *second.value();
      if (high < low) return fail("range out of order in a class");
      set.items = hex_escape(low) + "-" + hex_escape(high);
      set.range = true;
      return set;
    }
    set.items = hex_escape(low);
    return set;
  }

  // After the opening "[": the class up to and including its "]", as one set.
  Result<ClassSet> character_class() {
    bool negated = false;
    if (i_ < s_.size() && s_[i_] == '^') {
      negated = true;
      ++i_;
    }
    std::vector<ClassSet> operands;
    enum class Kind { union_, intersection, subtraction } kind = Kind::union_;
    bool first = true;
    while (true) {
      if (i_ >= s_.size()) return fail("unterminated class");
      if (s_[i_] == ']') {
        ++i_;
        break;
      }
      std::u32string_view rest = std::u32string_view(s_).substr(i_);
      if (!first && (rest.starts_with(U"&&") || rest.starts_with(U"--"))) {
        Kind op = rest[0] == '&' ? Kind::intersection : Kind::subtraction;
        if (operands.size() == 1 && kind == Kind::union_) {
          if (operands[0].range) return fail("a range cannot be an operand of a set operation");
          kind = op;
        }
        if (kind != op) return fail("mixed set operations in a class need nested classes");
        i_ += 2;
        if (i_ < s_.size() && s_[i_] == '&') return fail("'&&&' in a class");
        auto operand = class_operand(false);
        if (!operand) return operand.error();
        operands.push_back(std::move(operand.value()));
        continue;
      }
      if (kind != Kind::union_) return fail("a set operation needs an operator between operands");
      auto operand = class_operand(true);
      if (!operand) return operand.error();
      operands.push_back(std::move(operand.value()));
      // An operand that was itself a range or joined a union cannot start an operation.
      if (operands.size() > 1 && i_ + 1 < s_.size() &&
          ((s_[i_] == '&' && s_[i_ + 1] == '&') || (s_[i_] == '-' && s_[i_ + 1] == '-'))) {
        return fail("a set operation cannot follow a union in a class");
      }
      first = false;
    }

    ClassSet result;
    if (kind == Kind::union_) {
      std::string items;
      std::vector<std::string> atoms;
      for (const ClassSet& o : operands) {
        if (o.simple)
          items += o.items;
        else
          atoms.push_back(o.atom);
      }
      if (atoms.empty()) {
        if (!negated) {
          result.items = items;
          return result;
        }
        result.simple = false;
        result.atom = items.empty() ? kAnyCharacter : "[^" + items + "]";
        return result;
      }
      std::string alternatives;
      if (!items.empty()) alternatives = "[" + items + "]";
      for (const std::string& a : atoms) alternatives += (alternatives.empty() ? "" : "|") + a;
      result.simple = false;
      result.atom = "(?:" + alternatives + ")";
    } else if (kind == Kind::intersection) {
      std::string atom = "(?:";
      for (std::size_t k = 0; k + 1 < operands.size(); ++k)
        atom += "(?=" + operands[k].as_atom() + ")";
      atom += operands.back().as_atom() + ")";
      result.simple = false;
      result.atom = atom;
    } else {
      std::string atom = "(?:";
      for (std::size_t k = 1; k < operands.size(); ++k) atom += "(?!" + operands[k].as_atom() + ")";
      atom += operands.front().as_atom() + ")";
      result.simple = false;
      result.atom = atom;
    }
    if (negated) result.atom = "(?:(?!" + result.atom + ")" + kAnyCharacter + ")";
    return result;
  }

  std::u32string s_;
  std::size_t i_ = 0;
  std::string out_;
  // Where the capturing group that was closed last begins in the output, while nothing but
  // its quantifier may follow it.
  std::size_t closed_capture_ = std::string::npos;
};

}  // namespace

Result<std::string> translate_regexp(std::string_view source) {
  bool valid = true;
  std::u32string cps = to_code_points(source, &valid);
  if (!valid) return Error{"invalid regular expression: not valid UTF-8"};
  return Translator(std::move(cps)).run();
}

}  // namespace base::url_pattern_detail
