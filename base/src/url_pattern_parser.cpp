// URL Pattern parsing: the tokenizer, the pattern-string parser, the regular expression and
// pattern-string generators, and the constructor-string parser.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <optional>
#include <string>

#include "url_pattern_internal.h"

namespace base::url_pattern_detail {

// ---------------------------------------------------------------------------------------
// Code points

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u32string to_code_points(std::string_view s, bool* valid) {
  std::u32string out;
  out.reserve(s.size());
  bool ok = true;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    }
    bool good = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; good && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) good = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (good) {
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) good = false;
    }
    if (!good) {
      ok = false;
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += cp;
    i += len;
  }
  if (valid) *valid = ok;
  return out;
}

std::string to_utf8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) append_utf8(out, cp);
  return out;
}

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  (void)to_code_points(text, &valid);
  return valid;
}

namespace {

// Unicode identifier properties come from PCRE2's tables, compiled once.
class IdentifierClasses {
 public:
  IdentifierClasses() {
    start_ = compile("^[\\p{ID_Start}]$");
    part_ = compile("^[\\p{ID_Continue}]$");
  }
  ~IdentifierClasses() {
    pcre2_code_free(start_);
    pcre2_code_free(part_);
  }
  IdentifierClasses(const IdentifierClasses&) = delete;
  IdentifierClasses& operator=(const IdentifierClasses&) = delete;

  bool test(char32_t cp, bool first) const {
    std::string s;
    append_utf8(s, cp);
    pcre2_code* code = first ? start_ : part_;
    pcre2_match_data* md = pcre2_match_data_create(1, nullptr);
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, md, nullptr);
    pcre2_match_data_free(md);
    return rc >= 0;
  }

 private:
  static pcre2_code* compile(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF, &error, &offset, nullptr);
    return code;
  }
  pcre2_code* start_ = nullptr;
  pcre2_code* part_ = nullptr;
};

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_valid_name_code_point(char32_t cp, bool first) {
  if (cp < 0x80) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_' || cp == '$') return true;
    return !first && is_ascii_digit(cp);
  }
  if (!first && (cp == 0x200C || cp == 0x200D)) return true;
  static const IdentifierClasses classes;
  return classes.test(cp, first);
}

// ---------------------------------------------------------------------------------------
// Tokenizer

namespace {

class Tokenizer {
 public:
  Tokenizer(const std::u32string& input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      char32_t cp = input_[index_];
      std::size_t next = index_ + 1;
      if (cp == '*') {
        add(TokenType::asterisk, next, index_);
      } else if (cp == '+' || cp == '?') {
        add(TokenType::other_modifier, next, index_);
      } else if (cp == '\\') {
        if (index_ == input_.size() - 1) {
          if (!error(next, index_, "a pattern cannot end with a backslash")) return failure_;
          continue;
        }
        add(TokenType::escaped_character, next + 1, next, 1);
      } else if (cp == '{') {
        add(TokenType::open, next, index_);
      } else if (cp == '}') {
        add(TokenType::close, next, index_);
      } else if (cp == ':') {
        std::size_t pos = next;
        while (pos < input_.size() && is_valid_name_code_point(input_[pos], pos == next)) ++pos;
        if (pos <= next) {
          if (!error(next, index_, "a group name is missing after ':'")) return failure_;
          continue;
        }
        add(TokenType::name, pos, next, pos - next);
      } else if (cp == '(') {
        if (!regexp(next)) return failure_;
      } else {
        add(TokenType::character, next, index_);
      }
    }
    add(TokenType::end, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  void add(TokenType type, std::size_t next, std::size_t value_pos, std::size_t length) {
    tokens_.push_back(
        Token{type, index_, to_utf8(std::u32string_view(input_).substr(value_pos, length))});
    index_ = next;
  }
  void add(TokenType type, std::size_t next, std::size_t value_pos) {
    add(type, next, value_pos, next - value_pos);
  }

  // A tokenizing error fails a strict run; a lenient run keeps the text as an invalid char.
  bool error(std::size_t next, std::size_t value_pos, const char* why) {
    if (policy_ == TokenizePolicy::strict) {
      failure_ =
          Error{std::string("invalid pattern: ") + why + " (at " + std::to_string(value_pos) + ")"};
      return false;
    }
    add(TokenType::invalid_character, next, value_pos);
    return true;
  }

  bool regexp(std::size_t start) {
    int depth = 1;
    std::size_t pos = start;
    const char* why = nullptr;
    while (pos < input_.size()) {
      char32_t cp = input_[pos];
      if (cp >= 0x80) {
        why = "a regular expression group may only hold ASCII";
        break;
      }
      if (pos == start && cp == '?') {
        why = "a regular expression group cannot start with '?'";
        break;
      }
      if (cp == '\\') {
        if (pos == input_.size() - 1) {
          why = "a regular expression group ends in a backslash";
          break;
        }
        if (input_[pos + 1] >= 0x80) {
          why = "a regular expression group may only hold ASCII";
          break;
        }
        pos += 2;
        continue;
      }
      if (cp == ')') {
        if (--depth == 0) {
          ++pos;
          break;
        }
      } else if (cp == '(') {
        ++depth;
        if (pos == input_.size() - 1 || input_[pos + 1] != '?') {
          why = "a group inside a regular expression group must start with '(?'";
          break;
        }
      }
      ++pos;
    }
    if (!why && depth != 0) why = "a regular expression group is not closed";
    if (!why && pos - start - 1 == 0) why = "a regular expression group is empty";
    if (why) return error(start, index_, why);
    add(TokenType::regexp, pos, start, pos - start - 1);
    return true;
  }

  const std::u32string& input_;
  TokenizePolicy policy_;
  std::size_t index_ = 0;
  std::vector<Token> tokens_;
  Error failure_;
};

}  // namespace

Result<std::vector<Token>> tokenize(const std::u32string& input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

// ---------------------------------------------------------------------------------------
// Pattern strings

PatternOptions default_options() { return {"", "", false}; }
PatternOptions hostname_options() { return {".", "", false}; }
PatternOptions pathname_options() { return {"/", "/", false}; }

std::string escape_pattern_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string escape_regexp_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

namespace {

constexpr const char* kFullWildcard = ".*";

std::string segment_wildcard(const PatternOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

const char* modifier_text(PartModifier m) {
  switch (m) {
    case PartModifier::optional:
      return "?";
    case PartModifier::zero_or_more:
      return "*";
    case PartModifier::one_or_more:
      return "+";
    case PartModifier::none:
      break;
  }
  return "";
}

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard(options)) {}

  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = consume(TokenType::character);
      const Token* name_token = consume(TokenType::name);
      const Token* regexp_token = consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_token) {
        std::string prefix = char_token ? char_token->value : "";
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        if (auto r = flush_pending(); !r) return r.error();
        const Token* modifier = consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_token, "", modifier); !r) return r.error();
        continue;
      }
      const Token* fixed = char_token ? char_token : consume(TokenType::escaped_character);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      if (consume(TokenType::open)) {
        std::string prefix = consume_text();
        name_token = consume(TokenType::name);
        regexp_token = consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!consume(TokenType::close)) return unexpected("'}'");
        const Token* modifier = consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_token, suffix, modifier); !r)
          return r.error();
        continue;
      }
      if (auto r = flush_pending(); !r) return r.error();
      if (!consume(TokenType::end)) return unexpected("the end of the pattern");
    }
    return std::move(parts_);
  }

 private:
  const Token* consume(TokenType type) {
    if (index_ < tokens_.size() && tokens_[index_].type == type) return &tokens_[index_++];
    return nullptr;
  }
  const Token* consume_modifier() {
    const Token* t = consume(TokenType::other_modifier);
    return t ? t : consume(TokenType::asterisk);
  }
  const Token* consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = consume(TokenType::regexp);
    if (!name_token && !t) t = consume(TokenType::asterisk);
    return t;
  }
  std::string consume_text() {
    std::string out;
    for (;;) {
      const Token* t = consume(TokenType::character);
      if (!t) t = consume(TokenType::escaped_character);
      if (!t) break;
      out += t->value;
    }
    return out;
  }
  Error unexpected(const char* wanted) const {
    const Token& t = tokens_[index_ < tokens_.size() ? index_ : tokens_.size() - 1];
    std::string got = t.type == TokenType::end ? "the end" : "'" + t.value + "'";
    return Error{"invalid pattern: expected " + std::string(wanted) + " but found " + got + " at " +
                 std::to_string(t.index)};
  }

  Result<void> flush_pending() {
    if (pending_.empty()) return ok();
    auto encoded = encode_(pending_);
    if (!encoded) return encoded.error();
    pending_.clear();
    parts_.push_back(
        Part{PartType::fixed_text, std::move(encoded.value()), PartModifier::none, "", "", ""});
    return ok();
  }

  Result<void> add_part(const std::string& prefix, const Token* name_token,
                        const Token* regexp_token, const std::string& suffix,
                        const Token* modifier_token) {
    PartModifier modifier = PartModifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?")
        modifier = PartModifier::optional;
      else if (modifier_token->value == "*")
        modifier = PartModifier::zero_or_more;
      else
        modifier = PartModifier::one_or_more;
    }
    if (!name_token && !regexp_token && modifier == PartModifier::none) {
      pending_ += prefix;
      return ok();
    }
    if (auto r = flush_pending(); !r) return r;
    if (!name_token && !regexp_token) {
      if (prefix.empty()) return ok();
      auto encoded = encode_(prefix);
      if (!encoded) return encoded.error();
      parts_.push_back(
          Part{PartType::fixed_text, std::move(encoded.value()), modifier, "", "", ""});
      return ok();
    }
    std::string regexp_value;
    if (!regexp_token)
      regexp_value = segment_wildcard_;
    else if (regexp_token->type == TokenType::asterisk)
      regexp_value = kFullWildcard;
    else
      regexp_value = regexp_token->value;
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcard) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token)
      name = name_token->value;
    else
      name = std::to_string(next_numeric_name_++);
    for (const Part& p : parts_) {
      if (p.type != PartType::fixed_text && p.name == name) {
        return Error{"invalid pattern: the group name '" + name + "' is used twice"};
      }
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return encoded_prefix.error();
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return encoded_suffix.error();
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                          std::move(encoded_prefix.value()), std::move(encoded_suffix.value())});
    return ok();
  }

  std::vector<Token> tokens_;
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::string pending_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

}  // namespace

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode) {
  bool valid = true;
  std::u32string cps = to_code_points(input, &valid);
  if (!valid) return Error{"invalid pattern: the text is not valid UTF-8"};
  auto tokens = tokenize(cps, TokenizePolicy::strict);
  if (!tokens) return tokens.error();
  return PatternParser(std::move(tokens.value()), options, encode).run();
}

std::string generate_regexp(const std::vector<Part>& parts, const PatternOptions& options,
                            std::vector<std::string>& names) {
  std::string result = "^";
  const std::string segment = segment_wildcard(options);
  for (const Part& part : parts) {
    const char* modifier = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")" + modifier;
      }
      continue;
    }
    names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::segment_wildcard)
      value = segment;
    else if (part.type == PartType::full_wildcard)
      value = kFullWildcard;
    bool single = part.modifier == PartModifier::none || part.modifier == PartModifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single)
        result += "(" + value + ")" + modifier;
      else
        result += "((?:" + value + ")" + modifier + ")";
      continue;
    }
    std::string prefix = escape_regexp_string(part.prefix);
    std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier;
      continue;
    }
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
              suffix + ")";
    if (part.modifier == PartModifier::zero_or_more) result += "?";
  }
  result += "$";
  return result;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    const char* modifier = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}" + modifier;
      }
      continue;
    }
    bool custom_name =
        !part.name.empty() && !is_ascii_digit(static_cast<unsigned char>(part.name[0]));
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == PartModifier::none && next && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        std::u32string first = to_code_points(next->value);
        if (!first.empty() && is_valid_name_code_point(first[0], false)) needs_grouping = true;
      } else if (!next->name.empty() && is_ascii_digit(static_cast<unsigned char>(next->name[0]))) {
        needs_grouping = true;
      }
    }
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::fixed_text && !previous->value.empty() &&
        !options.prefix.empty()) {
      std::u32string prev = to_code_points(previous->value);
      std::u32string pre = to_code_points(options.prefix);
      if (!prev.empty() && prev.back() == pre[0]) needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      if (!custom_name &&
          (!previous || previous->type == PartType::fixed_text ||
           previous->modifier != PartModifier::none || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += std::string("(") + kFullWildcard + ")";
      }
    }
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty()) {
      std::u32string suffix = to_code_points(part.suffix);
      if (is_valid_name_code_point(suffix[0], false)) result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier;
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Constructor strings

namespace {

enum class State {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done
};

class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::u32string input) : input_(std::move(input)) {}

  Result<UrlPatternInit> run() {
    auto tokens = tokenize(input_, TokenizePolicy::lenient);
    if (!tokens) return tokens.error();
    tokens_ = std::move(tokens.value());
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::end) {
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix())
            change_state(State::hash, 1);
          else if (is_search_prefix())
            change_state(State::search, 1);
          else
            change_state(State::pathname, 0);
          index_ += increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          index_ += increment_;
          continue;
        }
        change_state(State::done, 0);
        break;
      }
      if (tokens_[index_].type == TokenType::open) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[index_].type == TokenType::close) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:
          if (is_non_special(index_, ":")) rewind_and_set_state(State::protocol);
          break;
        case State::protocol:
          if (is_non_special(index_, ":")) {
            auto special = protocol_matches_special_scheme(component_string());
            if (!special) return special.error();
            protocol_special_ = special.value();
            State next = State::pathname;
            std::size_t skip = 1;
            if (is_non_special(index_ + 1, "/") && is_non_special(index_ + 2, "/")) {
              next = State::authority;
              skip = 3;
            } else if (protocol_special_) {
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:
          if (is_non_special(index_, "@"))
            rewind_and_set_state(State::username);
          else if (is_non_special(index_, "/") || is_search_prefix() || is_hash_prefix())
            rewind_and_set_state(State::hostname);
          break;
        case State::username:
          if (is_non_special(index_, ":"))
            change_state(State::password, 1);
          else if (is_non_special(index_, "@"))
            change_state(State::hostname, 1);
          break;
        case State::password:
          if (is_non_special(index_, "@")) change_state(State::hostname, 1);
          break;
        case State::hostname:
          if (is_non_special(index_, "["))
            ++ipv6_depth_;
          else if (is_non_special(index_, "]"))
            --ipv6_depth_;
          else if (is_non_special(index_, ":") && ipv6_depth_ == 0)
            change_state(State::port, 1);
          else if (is_non_special(index_, "/"))
            change_state(State::pathname, 0);
          else if (is_search_prefix())
            change_state(State::search, 1);
          else if (is_hash_prefix())
            change_state(State::hash, 1);
          break;
        case State::port:
          if (is_non_special(index_, "/"))
            change_state(State::pathname, 0);
          else if (is_search_prefix())
            change_state(State::search, 1);
          else if (is_hash_prefix())
            change_state(State::hash, 1);
          break;
        case State::pathname:
          if (is_search_prefix())
            change_state(State::search, 1);
          else if (is_hash_prefix())
            change_state(State::hash, 1);
          break;
        case State::search:
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:
        case State::done:
          break;
      }
      index_ += increment_;
    }
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  const Token& safe_token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }

  bool is_non_special(std::size_t i, std::string_view value) const {
    const Token& t = safe_token(i);
    if (t.value != value) return false;
    return t.type == TokenType::character || t.type == TokenType::escaped_character ||
           t.type == TokenType::invalid_character;
  }
  bool is_search_prefix() const {
    if (is_non_special(index_, "?")) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    TokenType previous = safe_token(index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp ||
             previous == TokenType::close || previous == TokenType::asterisk);
  }
  bool is_hash_prefix() const { return is_non_special(index_, "#"); }

  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set_state(State s) {
    rewind();
    state_ = s;
  }

  std::string component_string() const {
    std::size_t start = safe_token(component_start_).index;
    std::size_t end = tokens_[index_].index;
    return to_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  std::optional<std::string>* field(State s) {
    switch (s) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  void change_state(State next, std::size_t skip) {
    if (auto* f = field(state_)) *f = component_string();
    if (state_ != State::init && next != State::done) {
      auto in = [](State s, std::initializer_list<State> set) {
        for (State x : set)
          if (x == s) return true;
        return false;
      };
      if (in(state_, {State::protocol, State::authority, State::username, State::password}) &&
          in(next, {State::port, State::pathname, State::search, State::hash}) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (in(state_, {State::protocol, State::authority, State::username, State::password,
                      State::hostname, State::port}) &&
          in(next, {State::search, State::hash}) && !result_.pathname) {
        result_.pathname = protocol_special_ ? "/" : "";
      }
      if (in(state_, {State::protocol, State::authority, State::username, State::password,
                      State::hostname, State::port, State::pathname}) &&
          next == State::hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  int group_depth_ = 0;
  int ipv6_depth_ = 0;
  bool protocol_special_ = false;
  State state_ = State::init;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  bool valid = true;
  std::u32string cps = to_code_points(input, &valid);
  if (!valid) return Error{"invalid pattern: the text is not valid UTF-8"};
  return ConstructorStringParser(std::move(cps)).run();
}

}  // namespace base::url_pattern_detail
