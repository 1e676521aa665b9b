// Internal pieces of the URL Pattern layer shared between its source files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url_pattern.h"

namespace base::url_pattern_detail {

// Code point helpers. Texts are UTF-8 outside; the parsers index by code point.
std::u32string to_code_points(std::string_view utf8, bool* valid = nullptr);
std::string to_utf8(std::u32string_view cps);
void append_utf8(std::string& out, char32_t cp);
bool is_valid_utf8(std::string_view text);

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_character,
  other_modifier,
  asterisk,
  end,
  invalid_character
};

struct Token {
  TokenType type;
  std::size_t index = 0;  // code point index in the input
  std::string value;      // UTF-8
};

enum class TokenizePolicy { strict, lenient };

Result<std::vector<Token>> tokenize(const std::u32string& input, TokenizePolicy policy);
bool is_valid_name_code_point(char32_t cp, bool first);

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type;
  std::string value;
  PartModifier modifier = PartModifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct PatternOptions {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignore_case = false;
};

PatternOptions default_options();
PatternOptions hostname_options();
PatternOptions pathname_options();

using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode);
std::string generate_regexp(const std::vector<Part>& parts, const PatternOptions& options,
                            std::vector<std::string>& names);
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);

Result<UrlPatternInit> parse_constructor_string(std::string_view input);

// The components of an origin text of the plain form "scheme://host[:port][/path]" (letters
// and digits in the scheme; a host of letters, digits, "-" and ".", or "*" alone; digits in
// the port; a path without pattern syntax, query or fragment), exactly as constructor-string
// parsing splits it, or absent for any other text. Every grant's text has this form.
std::optional<UrlPatternInit> split_plain_origin(std::string_view text);

// Whether a protocol pattern text, compiled as a protocol component, matches one of the
// special schemes (the constructor-string parser needs this to shape the rest).
Result<bool> protocol_matches_special_scheme(std::string_view protocol_pattern);

// Translates a regular expression in the syntax of ECMAScript with the "v" flag into
// PCRE2 syntax with the same meaning, or fails for syntax that is invalid there or that
// this layer cannot carry over. A capturing group under a quantifier that may skip it is
// followed by the callout kEmptyPassCallout, which the matcher must answer by refusing the
// pass when the group it closed last took nothing.
inline constexpr int kEmptyPassCallout = 1;
Result<std::string> translate_regexp(std::string_view source);

}  // namespace base::url_pattern_detail
