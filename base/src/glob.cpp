// Label globs: compiling a glob text into tokens and matching whole texts against them.
#include "base/glob.h"

namespace base {
namespace {

// Decodes UTF-8 into code points; a byte that starts no valid sequence stands for itself as
// U+FFFD, so that positions and "?" still count one per character.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80             ? 1
                      : (c & 0xE0) == 0xC0 ? 2
                      : (c & 0xF0) == 0xE0 ? 3
                      : (c & 0xF8) == 0xF0 ? 4
                                           : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool good = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; good && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      good = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!good) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += cp;
    i += len;
  }
  return out;
}

bool is_separator(char32_t c) { return c == '/' || c == '\\'; }

Error glob_error(std::string_view message, std::size_t position, GlobError* out) {
  if (out) *out = GlobError{std::string(message), position};
  return Error{std::string(message) + " at position " + std::to_string(position)};
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern, GlobError* error) {
  const std::u32string chars = decode(pattern);
  Glob glob;
  std::size_t i = 0;
  while (i < chars.size()) {
    char32_t c = chars[i];
    if (c == '?') {
      glob.tokens_.emplace_back(Kind::any_character);
      ++i;
    } else if (c == '*') {
      std::size_t old = i;
      while (i < chars.size() && chars[i] == '*') ++i;
      std::size_t count = i - old;
      if (count > 2) return glob_error(kGlobErrorWildcards, old + 2, error);
      if (count == 1) {
        glob.tokens_.emplace_back(Kind::any_sequence);
        continue;
      }
      // "**" must stand alone between separators; the separator after it belongs to it.
      if (old > 0 && !is_separator(chars[old - 1]))
        return glob_error(kGlobErrorRecursiveWildcards, old - 1, error);
      if (i < chars.size()) {
        if (!is_separator(chars[i])) return glob_error(kGlobErrorRecursiveWildcards, i, error);
        ++i;
      }
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::any_recursive_sequence) {
        glob.tokens_.emplace_back(Kind::any_recursive_sequence);
      }
    } else if (c == '[') {
      // The first character of a class always belongs to it, even a "]".
      bool negated = i + 1 < chars.size() && chars[i + 1] == '!';
      std::size_t first = i + (negated ? 2 : 1);
      std::size_t close =
          first + 1 <= chars.size() ? chars.find(U']', first + 1) : std::u32string::npos;
      if (first >= chars.size() || close == std::u32string::npos) {
        return glob_error(kGlobErrorInvalidRange, i, error);
      }
      Token token(Kind::char_class);
      token.negated = negated;
      for (std::size_t k = first; k < close;) {
        if (k + 2 < close && chars[k + 1] == '-') {
          token.ranges.push_back({chars[k], chars[k + 2]});
          k += 3;
        } else {
          token.ranges.push_back({chars[k], chars[k]});
          k += 1;
        }
      }
      glob.tokens_.push_back(std::move(token));
      i = close + 1;
    } else {
      glob.tokens_.emplace_back(Kind::character, c);
      ++i;
    }
  }

  glob.matches_everything_ = !glob.tokens_.empty();
  glob.literal_ = true;
  for (const Token& t : glob.tokens_) {
    if (t.kind != Kind::any_sequence && t.kind != Kind::any_recursive_sequence)
      glob.matches_everything_ = false;
    if (t.kind != Kind::character || is_separator(t.character)) glob.literal_ = false;
  }
  if (glob.literal_) glob.literal_text_ = std::string(pattern);
  return glob;
}

bool Glob::token_matches(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Kind::character:
      return token.character == c || (is_separator(token.character) && is_separator(c));
    case Kind::any_character:
      return true;
    case Kind::char_class: {
      bool in = false;
      for (const Range& r : token.ranges) {
        if (c >= r.low && c <= r.high) {
          in = true;
          break;
        }
      }
      return in != token.negated;
    }
    case Kind::any_sequence:
    case Kind::any_recursive_sequence:
      break;
  }
  return false;
}

bool Glob::matches(std::string_view text) const {
  if (matches_everything_) return true;
  if (literal_) return text == literal_text_;
  const std::u32string chars = decode(text);
  // Both kinds of star match any run of characters, separators included, so the usual
  // matching with a single back-track point is exact: a later star can always take over
  // whatever an earlier one would have taken.
  std::size_t t = 0, c = 0;
  std::size_t star_token = std::u32string::npos, star_char = 0;
  while (c < chars.size()) {
    if (t < tokens_.size() && (tokens_[t].kind == Kind::any_sequence ||
                               tokens_[t].kind == Kind::any_recursive_sequence)) {
      star_token = t++;
      star_char = c;
      continue;
    }
    if (t < tokens_.size() && token_matches(tokens_[t], chars[c])) {
      ++t;
      ++c;
      continue;
    }
    if (star_token == std::u32string::npos) return false;
    t = star_token + 1;
    c = ++star_char;
  }
  while (t < tokens_.size() && (tokens_[t].kind == Kind::any_sequence ||
                                tokens_[t].kind == Kind::any_recursive_sequence)) {
    ++t;
  }
  return t == tokens_.size();
}

}  // namespace base
