// URL Pattern (WHATWG): compiling patterns from a constructor string or an init record, and
// matching URLs.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/url.h"

namespace base {

// The eight components of a URL that a pattern matches, in the standard's order.
enum class UrlPatternComponent {
  protocol,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash
};
inline constexpr std::size_t kUrlPatternComponentCount = 8;
inline constexpr std::array<std::string_view, kUrlPatternComponentCount> kUrlPatternComponentNames =
    {"protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

// The dictionary form of a pattern or of an input: each component is absent or a text,
// and an optional base URL fills in the components that the record leaves out.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  std::optional<std::string>& operator[](UrlPatternComponent c);
  const std::optional<std::string>& operator[](UrlPatternComponent c) const;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

// One component's share of a match: the text matched and each group by name, in the
// order the groups appear in the pattern. A group that took no part in the match is absent.
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;

  const std::optional<std::string>* group(std::string_view name) const;
};

struct UrlPatternResult {
  std::array<UrlPatternComponentResult, kUrlPatternComponentCount> components;

  const UrlPatternComponentResult& operator[](UrlPatternComponent c) const {
    return components[static_cast<std::size_t>(c)];
  }
};

// An input to test or exec: a URL text with an optional base URL text, or an init record.
// A record together with a base URL text is an error, as in the standard's API.
struct UrlPatternInput {
  std::optional<std::string> url;
  std::optional<UrlPatternInit> init;

  static UrlPatternInput from_url(std::string_view text) {
    return {std::string(text), std::nullopt};
  }
  static UrlPatternInput from_init(UrlPatternInit record) {
    return {std::nullopt, std::move(record)};
  }
};

// A compiled URL pattern. It is immutable and cheap to copy: copies share the compiled
// regular expressions by reference count, and matching is safe from any thread.
class UrlPattern {
 public:
  // The constructor-string form ("https://*.example.com/:path*"), with an optional base URL text.
  static Result<UrlPattern> compile(std::string_view input,
                                    std::optional<std::string_view> base_url = std::nullopt,
                                    UrlPatternOptions options = {});
  // The init-record form.
  static Result<UrlPattern> compile(const UrlPatternInit& init, UrlPatternOptions options = {});

  // Splits a constructor string into the components it names, without a base URL and
  // without filling in the others (the first step of compile()).
  static Result<UrlPatternInit> parse_constructor_string(std::string_view input);

  // The normalised pattern text of one component (the standard's getters).
  const std::string& pattern_text(UrlPatternComponent c) const;
  const std::string& protocol() const { return pattern_text(UrlPatternComponent::protocol); }
  const std::string& username() const { return pattern_text(UrlPatternComponent::username); }
  const std::string& password() const { return pattern_text(UrlPatternComponent::password); }
  const std::string& hostname() const { return pattern_text(UrlPatternComponent::hostname); }
  const std::string& port() const { return pattern_text(UrlPatternComponent::port); }
  const std::string& pathname() const { return pattern_text(UrlPatternComponent::pathname); }
  const std::string& search() const { return pattern_text(UrlPatternComponent::search); }
  const std::string& hash() const { return pattern_text(UrlPatternComponent::hash); }
  bool has_regexp_groups() const;

  // test(): whether the input matches. An input URL that does not parse does not match.
  // The only error is an init record given together with a base URL text.
  Result<bool> test(const UrlPatternInput& input,
                    std::optional<std::string_view> base_url = std::nullopt) const;
  bool test(std::string_view url) const;
  bool test(const Url& url) const;

  // exec(): the match with its groups, or absent when the input does not match.
  Result<std::optional<UrlPatternResult>> exec(
      const UrlPatternInput& input, std::optional<std::string_view> base_url = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;

  struct Compiled;

 private:
  explicit UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

// Compiles the origin text of a command grant ("https://*", "http://localhost:8001") into
// a pattern: the text is split by constructor-string parsing with no base URL and must
// name a scheme; a host without a port means the scheme's default port; an absent or
// empty search or hash and an absent, empty or "/" pathname match anything; everything
// else left out matches anything.
Result<UrlPattern> compile_origin_pattern(std::string_view origin_text);

}  // namespace base
