// Label globs: "?", "*", "**" and "[...]" classes matched against whole texts, with no escapes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

// Why a glob text does not compile, and where: the position counts characters (code
// points) from 0.
struct GlobError {
  std::string message;
  std::size_t position = 0;
};

inline constexpr std::string_view kGlobErrorWildcards =
    "wildcards are either regular `*` or recursive `**`";
inline constexpr std::string_view kGlobErrorRecursiveWildcards =
    "recursive wildcards must form a single path component";
inline constexpr std::string_view kGlobErrorInvalidRange = "invalid range pattern";

// A compiled glob. "?" is one character, "*" any run, "**" any run that must form a whole
// path component ("/" or "\" separate components), "[...]" and "[!...]" a character class
// with ranges; every other character stands for itself, and a "/" or "\" matches either
// separator. Matching is case-sensitive and covers the whole text. Compile once, match many.
class Glob {
 public:
  // On failure the error's message is the reason followed by its position; `error`, when
  // given, receives both apart.
  static Result<Glob> compile(std::string_view pattern, GlobError* error = nullptr);

  bool matches(std::string_view text) const;

 private:
  enum class Kind { character, any_character, any_sequence, any_recursive_sequence, char_class };
  struct Range {
    char32_t low;
    char32_t high;
  };
  struct Token {
    explicit Token(Kind k, char32_t c = 0) : kind(k), character(c) {}
    Kind kind;
    char32_t character = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

  bool token_matches(const Token& token, char32_t c) const;

  std::vector<Token> tokens_;
  bool matches_everything_ = false;
  bool literal_ = false;  // only characters without separators: compare bytes
  std::string literal_text_;
};

}  // namespace base
