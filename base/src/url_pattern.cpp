// URL Pattern: processing init records, canonicalising component texts, compiling components
// into PCRE2 regular expressions, and matching URLs against them.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/url_pattern.h"

#include <pcre2.h>

#include <charconv>

#include "base/ascii.h"
#include "url_pattern_internal.h"

namespace base {

using namespace url_pattern_detail;

std::optional<std::string>& UrlPatternInit::operator[](UrlPatternComponent c) {
  switch (c) {
    case UrlPatternComponent::protocol:
      return protocol;
    case UrlPatternComponent::username:
      return username;
    case UrlPatternComponent::password:
      return password;
    case UrlPatternComponent::hostname:
      return hostname;
    case UrlPatternComponent::port:
      return port;
    case UrlPatternComponent::pathname:
      return pathname;
    case UrlPatternComponent::search:
      return search;
    case UrlPatternComponent::hash:
      break;
  }
  return hash;
}

const std::optional<std::string>& UrlPatternInit::operator[](UrlPatternComponent c) const {
  return const_cast<UrlPatternInit&>(*this)[c];
}

const std::optional<std::string>* UrlPatternComponentResult::group(std::string_view name) const {
  for (const auto& [key, value] : groups) {
    if (key == name) return &value;
  }
  return nullptr;
}

namespace {

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",   "file", "http",
                                                             "https", "ws",   "wss"};

bool is_special(std::string_view scheme) {
  for (auto s : kSpecialSchemes)
    if (s == scheme) return true;
  return false;
}

std::string strip_tab_newline(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

Error canonical_error(std::string_view component, std::string_view value) {
  return Error{"invalid " + std::string(component) + " '" + std::string(value) + "'"};
}

// ---------------------------------------------------------------------------------------
// Canonicalisation of component texts, as the URL parser would store them.

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // A text made of scheme characters only is what the scheme state keeps, lowercased; the
  // URL parser is needed only for anything else.
  bool plain = is_ascii_alpha(value[0]);
  for (char c : value) {
    if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      plain = false;
  }
  if (plain) return ascii_lower(value);
  auto parsed = Url::parse(std::string(value) + "://dummy.test");
  if (!parsed) return canonical_error("protocol", value);
  return parsed->scheme();
}

Result<std::string> canonicalize_userinfo(std::string_view value) {
  return percent_encode(value, EncodeSet::userinfo);
}

// Whether a domain is already in the form that the host parser gives it: lower-case ASCII
// letters, digits, "-" and ".", no label that claims to be punycode ("xn--"), and a last
// label that is no number, so that it is not read as an IPv4 address.
bool is_plain_domain(std::string_view domain) {
  for (char c : domain) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  std::string_view rest = domain;
  for (;;) {
    if (rest.starts_with("xn--")) return false;
    auto dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  std::string_view last = domain;
  if (last.ends_with('.')) last.remove_suffix(1);
  last = last.substr(last.rfind('.') == std::string_view::npos ? 0 : last.rfind('.') + 1);
  if (last.empty()) return true;
  std::string_view digits = last;
  if (digits.starts_with("0x")) digits.remove_prefix(2);
  const bool hex = last.size() != digits.size();
  for (char c : digits) {
    bool is_digit = c >= '0' && c <= '9';
    if (!is_digit && !(hex && c >= 'a' && c <= 'f')) return true;
  }
  return false;
}

// The dummy URL into which a component is parsed: "https://dummy.invalid/", or with the
// given scheme in place of "https".
Result<Url> dummy_url(std::optional<std::string_view> protocol) {
  static const Result<Url> https = Url::parse("https://dummy.invalid/");
  if (!protocol || protocol->empty() || *protocol == "https") return https;
  return Url::parse(std::string(*protocol) + "://dummy.invalid/");
}

// The URL hostname setter, run on the dummy URL: the host ends at "/", "?", "#" (and "\" under
// a special scheme), which drop what follows them, and a ":" outside brackets, which would
// begin a port, refuses the text. Under "file" the file host state reads the host instead.
//
// A pattern's hostname, and an input's without a protocol, are thus read under "https": as a
// domain, lowercased, sent to ASCII ("xn--") and read as an IPv4 address where it ends in a
// number. Only an input that names a scheme which is not special keeps an opaque host.
Result<std::string> canonicalize_hostname(std::string_view value,
                                          std::optional<std::string_view> protocol = {}) {
  if (value.empty()) return std::string();
  const bool special = !protocol || protocol->empty() || is_special(*protocol);
  // Most hostnames are in their final form already and need no parser.
  if (special && !(protocol && *protocol == "file") && is_plain_domain(value))
    return std::string(value);
  auto url = dummy_url(protocol);
  if (!url ||
      Url::parse_with_override(value, url.value(), Url::State::hostname) != Url::ParseOutcome::ok)
    return canonical_error("hostname", value);
  return url->hostname();
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':')
      return canonical_error("IPv6 hostname", value);
    out += ascii_lower(c);
  }
  return out;
}

// The port state of the URL parser with the port state override: the leading ASCII digits
// are the port (up to 65535), the first other character ends it ("80 " and "8080x" are 80 and
// 8080), and a text that does not begin with a digit fails. The scheme's default port
// becomes the empty text.
Result<std::string> canonicalize_port(std::string_view raw,
                                      std::optional<std::string_view> protocol = {}) {
  if (raw.empty()) return std::string();
  std::string value = strip_tab_newline(raw);
  unsigned long port = 0;
  std::size_t digits = 0;
  for (; digits < value.size() && value[digits] >= '0' && value[digits] <= '9'; ++digits) {
    port = port * 10 + static_cast<unsigned long>(value[digits] - '0');
    if (port > 65535) return canonical_error("port", raw);
  }
  if (digits == 0) return canonical_error("port", raw);
  if (protocol) {
    auto def = default_port(*protocol);
    if (def && *def == port) return std::string();
  }
  return std::to_string(port);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  static const Result<Url> dummy = Url::parse("https://dummy.invalid/");
  if (!dummy) return Error{"the URL layer cannot parse its own dummy URL"};
  bool leading_slash = value[0] == '/';
  std::string modified = leading_slash ? "" : "/-";
  modified += value;
  Url url = dummy.value();
  if (!url.set_pathname(modified)) return canonical_error("pathname", value);
  std::string result = url.pathname();
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

// The opaque path state of the URL parser, run on a URL whose opaque path is empty: a "?" or
// "#" begins the query or the fragment, so the path ends before it.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  static const Result<Url> empty_path = Url::parse("dummy:");
  if (!empty_path) return Error{"the URL layer cannot parse its own dummy URL"};
  Url url = empty_path.value();
  if (Url::parse_with_override(value, url, Url::State::opaque_path) != Url::ParseOutcome::ok)
    return canonical_error("pathname", value);
  return url.pathname();
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  return percent_encode(strip_tab_newline(value), EncodeSet::query);
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  return percent_encode(strip_tab_newline(value), EncodeSet::fragment);
}

// ---------------------------------------------------------------------------------------
// Init records

enum class InitType { pattern, url };

std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::pattern) return std::string(input);
  return escape_pattern_string(input);
}

bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  result.base_url.reset();
  std::optional<Url> base;
  bool has_protocol = init.protocol.has_value(), has_hostname = init.hostname.has_value();
  bool has_port = init.port.has_value(), has_username = init.username.has_value();
  bool has_password = init.password.has_value(), has_pathname = init.pathname.has_value();
  bool has_search = init.search.has_value();
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) return Error{"invalid base URL '" + *init.base_url + "'"};
    base = std::move(parsed.value());
    if (!has_protocol) result.protocol = process_base_url_string(base->scheme(), type);
    if (type != InitType::pattern && !has_protocol && !has_hostname && !has_port && !has_username) {
      result.username = process_base_url_string(base->username(), type);
    }
    if (type != InitType::pattern && !has_protocol && !has_hostname && !has_port && !has_username &&
        !has_password) {
      result.password = process_base_url_string(base->password(), type);
    }
    if (!has_protocol && !has_hostname)
      result.hostname = process_base_url_string(base->hostname(), type);
    if (!has_protocol && !has_hostname && !has_port) {
      result.port = base->port() ? std::to_string(*base->port()) : std::string();
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname) {
      result.pathname = process_base_url_string(base->pathname(), type);
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search) {
      result.search = process_base_url_string(base->query().value_or(""), type);
    }
    if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search && !init.hash) {
      result.hash = process_base_url_string(base->fragment().value_or(""), type);
    }
  }
  const bool canonical = type != InitType::pattern;
  if (init.protocol) {
    std::string_view value = *init.protocol;
    if (!value.empty() && value.back() == ':') value.remove_suffix(1);
    if (canonical) {
      auto c = canonicalize_protocol(value);
      if (!c) return c.error();
      result.protocol = std::move(c.value());
    } else {
      result.protocol = std::string(value);
    }
  }
  if (init.username) {
    if (canonical)
      result.username = canonicalize_userinfo(*init.username).value();
    else
      result.username = init.username;
  }
  if (init.password) {
    if (canonical)
      result.password = canonicalize_userinfo(*init.password).value();
    else
      result.password = init.password;
  }
  if (init.hostname) {
    if (canonical) {
      auto c = canonicalize_hostname(*init.hostname, result.protocol);
      if (!c) return c.error();
      result.hostname = std::move(c.value());
    } else {
      result.hostname = init.hostname;
    }
  }
  if (init.port) {
    if (canonical) {
      auto c = canonicalize_port(*init.port, result.protocol);
      if (!c) return c.error();
      result.port = std::move(c.value());
    } else {
      result.port = init.port;
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      std::string base_path = process_base_url_string(base->pathname(), type);
      auto slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (canonical) {
      std::string protocol = result.protocol.value_or("");
      auto c = protocol.empty() || is_special(protocol) ? canonicalize_pathname(pathname)
                                                        : canonicalize_opaque_pathname(pathname);
      if (!c) return c.error();
      result.pathname = std::move(c.value());
    } else {
      result.pathname = std::move(pathname);
    }
  }
  if (init.search) {
    std::string_view value = *init.search;
    if (!value.empty() && value.front() == '?') value.remove_prefix(1);
    if (canonical)
      result.search = canonicalize_search(value).value();
    else
      result.search = std::string(value);
  }
  if (init.hash) {
    std::string_view value = *init.hash;
    if (!value.empty() && value.front() == '#') value.remove_prefix(1);
    if (canonical)
      result.hash = canonicalize_hash(value).value();
    else
      result.hash = std::string(value);
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Compiled components

struct Regex {
  pcre2_code* code = nullptr;
  explicit Regex(pcre2_code* c) : code(c) {}
  ~Regex() { pcre2_code_free(code); }
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
};

// Where the translated expression marks a pass through a group that may repeat zero times
// (see translate_regexp): the pass is refused when the group it just closed took nothing,
// so that matching goes on as if the group had been skipped, as in ECMAScript.
int refuse_empty_pass(pcre2_callout_block* block, void*) {
  if (block->callout_number != static_cast<uint32_t>(kEmptyPassCallout)) return 0;
  const std::size_t group = block->capture_last;
  if (group == 0) return 0;
  const PCRE2_SIZE* ovector = block->offset_vector;
  return ovector[2 * group] == ovector[2 * group + 1] ? 1 : 0;
}

// The limits under which every component is matched, so that no input can make a test run
// for long, whatever regular expression a pattern holds: the steps of backtracking, how
// deeply backtracking may nest, and the memory it may take. A match that reaches a limit is
// no match.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr PCRE2_SIZE kHeapLimitKib = PCRE2_SIZE{64} * 1024;

// Read-only once made, so every thread matches with the same context.
pcre2_match_context* match_context() {
  static pcre2_match_context* const context = [] {
    pcre2_match_context* made = pcre2_match_context_create(nullptr);
    if (!made) return made;
    pcre2_set_match_limit(made, kMatchLimit);
    pcre2_set_depth_limit(made, kDepthLimit);
    pcre2_set_heap_limit(made, kHeapLimitKib);
    pcre2_set_callout(made, &refuse_empty_pass, nullptr);
    return made;
  }();
  return context;
}

struct Component {
  enum class Kind { anything, exact, regex };
  std::string pattern;
  std::vector<std::string> names;
  Kind kind = Kind::regex;
  std::string exact;
  std::unique_ptr<Regex> regex;
  bool has_regexp_groups = false;

  // Runs the component on a text; the groups are filled only when wanted.
  bool match(std::string_view input, UrlPatternComponentResult* out) const {
    switch (kind) {
      case Kind::anything:
        if (out) {
          out->input = std::string(input);
          out->groups = {{names[0], std::string(input)}};
        }
        return true;
      case Kind::exact:
        if (input != exact) return false;
        if (out) {
          out->input = std::string(input);
          out->groups.clear();
        }
        return true;
      case Kind::regex:
        break;
    }
    pcre2_match_context* context = match_context();
    if (!context) return false;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(regex->code, nullptr);
    if (!md) return false;
    // Every negative result is no match: a mismatch as much as a limit reached.
    int rc = pcre2_match(regex->code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), 0,
                         0, md, context);
    if (rc < 0) {
      pcre2_match_data_free(md);
      return false;
    }
    if (out) {
      out->input = std::string(input);
      out->groups.clear();
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      uint32_t pairs = pcre2_get_ovector_count(md);
      for (std::size_t i = 0; i < names.size(); ++i) {
        std::optional<std::string> value;
        if (i + 1 < pairs && ov[2 * (i + 1)] != PCRE2_UNSET) {
          value = std::string(input.substr(ov[2 * (i + 1)], ov[2 * (i + 1) + 1] - ov[2 * (i + 1)]));
        }
        out->groups.emplace_back(names[i], std::move(value));
      }
    }
    pcre2_match_data_free(md);
    return true;
  }
};

// Whether a component text is one fixed text to the pattern parser: ASCII without any of
// the characters that open a group, a name, a wildcard, a modifier or an escape.
bool is_plain_text(std::string_view input) {
  for (char c : input) {
    switch (c) {
      case '*':
      case '+':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        return false;
      default:
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
  }
  return true;
}

// Compiles one component's pattern text into `component`, which must be fresh.
Result<void> compile_component_into(std::string_view input, const EncodingCallback& encode,
                                    const PatternOptions& options, std::string_view what,
                                    Component& component) {
  // Most components are a fixed text or a lone "*"; they compile without the parser, into
  // what the parser would have made of them.
  if (input == "*") {
    component.kind = Component::Kind::anything;
    component.names = {"0"};
    component.pattern = "*";
    return ok();
  }
  if (!options.ignore_case && is_plain_text(input)) {
    component.kind = Component::Kind::exact;
    if (!input.empty()) {
      auto encoded = encode(input);
      if (!encoded)
        return Error{"invalid " + std::string(what) + " pattern '" + std::string(input) +
                     "': " + encoded.message()};
      component.exact = std::move(encoded.value());
    }
    component.pattern = escape_pattern_string(component.exact);
    return ok();
  }
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts)
    return Error{"invalid " + std::string(what) + " pattern '" + std::string(input) +
                 "': " + parts.message()};
  std::string source = generate_regexp(parts.value(), options, component.names);
  component.pattern = generate_pattern_string(parts.value(), options);
  bool all_fixed = true;
  for (const Part& p : parts.value()) {
    if (p.type == PartType::regexp) component.has_regexp_groups = true;
    if (p.type != PartType::fixed_text || p.modifier != PartModifier::none) all_fixed = false;
  }
  const auto& list = parts.value();
  if (list.size() == 1 && list[0].type == PartType::full_wildcard &&
      list[0].modifier == PartModifier::none && list[0].prefix.empty() && list[0].suffix.empty()) {
    // Canonical texts never hold line terminators, so ".*" takes every input.
    component.kind = Component::Kind::anything;
    return ok();
  }
  if (all_fixed && !options.ignore_case) {
    component.kind = Component::Kind::exact;
    for (const Part& p : list) component.exact += p.value;
    return ok();
  }
  auto translated = translate_regexp(source);
  if (!translated) {
    return Error{"invalid " + std::string(what) + " pattern '" + std::string(input) +
                 "': " + translated.message()};
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t flags = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | (options.ignore_case ? PCRE2_CASELESS : 0);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()),
                                   translated->size(), flags, &error, &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return Error{"invalid " + std::string(what) + " pattern '" + std::string(input) +
                 "': invalid regular expression: " + reinterpret_cast<const char*>(message)};
  }
  component.kind = Component::Kind::regex;
  component.regex = std::make_unique<Regex>(code);
  return ok();
}

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const PatternOptions& options, std::string_view what) {
  Component component;
  auto compiled = compile_component_into(input, encode, options, what, component);
  if (!compiled) return compiled.error();
  return component;
}

bool hostname_is_ipv6(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

}  // namespace

struct UrlPattern::Compiled {
  std::array<Component, kUrlPatternComponentCount> components;

  const Component& operator[](UrlPatternComponent c) const {
    return components[static_cast<std::size_t>(c)];
  }

  // Matches the eight component texts; fills the result when one is wanted.
  bool match(const std::array<std::string_view, kUrlPatternComponentCount>& values,
             UrlPatternResult* out) const {
    for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
      if (!components[i].match(values[i], out ? &out->components[i] : nullptr)) return false;
    }
    return true;
  }
};

namespace url_pattern_detail {

Result<bool> protocol_matches_special_scheme(std::string_view protocol_pattern) {
  auto component =
      compile_component(protocol_pattern, canonicalize_protocol, default_options(), "protocol");
  if (!component) return component.error();
  for (auto scheme : kSpecialSchemes) {
    if (component->match(scheme, nullptr)) return true;
  }
  return false;
}

}  // namespace url_pattern_detail

Result<UrlPatternInit> UrlPattern::parse_constructor_string(std::string_view input) {
  return url_pattern_detail::parse_constructor_string(input);
}

Result<UrlPattern> UrlPattern::compile(std::string_view input,
                                       std::optional<std::string_view> base_url,
                                       UrlPatternOptions options) {
  auto init = url_pattern_detail::parse_constructor_string(input);
  if (!init) return init.error();
  if (!base_url && !init->protocol) {
    return Error{"invalid pattern '" + std::string(input) +
                 "': a pattern without a scheme needs a base URL"};
  }
  if (base_url) init->base_url = std::string(*base_url);
  return compile(init.value(), options);
}

Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init, UrlPatternOptions options) {
  auto processed_result = process_init(init, InitType::pattern, UrlPatternInit{});
  if (!processed_result) return processed_result.error();
  UrlPatternInit& processed = processed_result.value();
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
    auto& field = processed[static_cast<UrlPatternComponent>(i)];
    if (!field) field = "*";
  }

  auto compiled = std::make_shared<Compiled>();
  PatternOptions defaults = default_options();
  PatternOptions hostname = hostname_options();
  PatternOptions with_case = defaults;
  with_case.ignore_case = options.ignore_case;
  PatternOptions path = pathname_options();
  path.ignore_case = options.ignore_case;

  // Each component compiles in its place in the pattern.
  auto into = [&](UrlPatternComponent c, std::string_view input, const EncodingCallback& encode,
                  const PatternOptions& with, std::string_view what) {
    return compile_component_into(input, encode, with, what,
                                  compiled->components[static_cast<std::size_t>(c)]);
  };
  auto hostname_encoder = [](std::string_view v) { return canonicalize_hostname(v); };
  auto port_encoder = [](std::string_view v) { return canonicalize_port(v); };
  Result<void> r = into(UrlPatternComponent::protocol, *processed.protocol, canonicalize_protocol,
                        defaults, "protocol");
  if (r)
    r = into(UrlPatternComponent::username, *processed.username, canonicalize_userinfo, defaults,
             "username");
  if (r)
    r = into(UrlPatternComponent::password, *processed.password, canonicalize_userinfo, defaults,
             "password");
  if (r) {
    if (hostname_is_ipv6(*processed.hostname)) {
      r = into(UrlPatternComponent::hostname, *processed.hostname, canonicalize_ipv6_hostname,
               hostname, "hostname");
    } else {
      r = into(UrlPatternComponent::hostname, *processed.hostname, hostname_encoder, hostname,
               "hostname");
    }
  }
  if (r) r = into(UrlPatternComponent::port, *processed.port, port_encoder, defaults, "port");
  // A URL on its scheme's default port has the empty port, so a pattern's fixed port that is
  // the default becomes the empty port too. The fixed port is compared as the port state reads
  // it, up to its first non-digit: "80 " and "080" under "http" are the default port.
  if (auto def = default_port(*processed.protocol); r && def) {
    Component& port = compiled->components[static_cast<std::size_t>(UrlPatternComponent::port)];
    if (port.kind == Component::Kind::exact && port.exact == std::to_string(*def)) {
      port.exact.clear();
      port.pattern.clear();
    }
  }
  if (r) {
    bool special = false;
    for (auto scheme : kSpecialSchemes) {
      if ((*compiled)[UrlPatternComponent::protocol].match(scheme, nullptr)) {
        special = true;
        break;
      }
    }
    if (special) {
      r = into(UrlPatternComponent::pathname, *processed.pathname, canonicalize_pathname, path,
               "pathname");
    } else {
      r = into(UrlPatternComponent::pathname, *processed.pathname, canonicalize_opaque_pathname,
               with_case, "pathname");
    }
  }
  if (r)
    r = into(UrlPatternComponent::search, *processed.search, canonicalize_search, with_case,
             "search");
  if (r) r = into(UrlPatternComponent::hash, *processed.hash, canonicalize_hash, with_case, "hash");
  if (!r) return r.error();
  return UrlPattern(std::move(compiled));
}

const std::string& UrlPattern::pattern_text(UrlPatternComponent c) const {
  return (*compiled_)[c].pattern;
}

bool UrlPattern::has_regexp_groups() const {
  for (const Component& c : compiled_->components)
    if (c.has_regexp_groups) return true;
  return false;
}

namespace {

using ComponentTexts = std::array<std::string, kUrlPatternComponentCount>;
using ComponentViews = std::array<std::string_view, kUrlPatternComponentCount>;

ComponentViews views_of(const ComponentTexts& texts) {
  ComponentViews views;
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) views[i] = texts[i];
  return views;
}

// The component texts of a parsed URL, read in place: only the port and the pathname are
// made as texts, into the given buffers, which must outlive the views. The pathname is made
// only when `path_needed`; its view is empty otherwise.
ComponentViews url_views(const Url& url, std::array<char, 8>& port_buffer, std::string& path,
                         bool path_needed) {
  std::string_view port;
  if (url.port()) {
    auto [end, ec] =
        std::to_chars(port_buffer.data(), port_buffer.data() + port_buffer.size(), *url.port());
    port = std::string_view(port_buffer.data(), static_cast<std::size_t>(end - port_buffer.data()));
  }
  if (path_needed) path = url.pathname();
  auto text_or_empty = [](const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view();
  };
  return {url.scheme(),
          url.username(),
          url.password(),
          url.hostname(),
          port,
          path,
          text_or_empty(url.query()),
          text_or_empty(url.fragment())};
}

bool match_url(const UrlPattern::Compiled& compiled, const Url& url, UrlPatternResult* out) {
  std::array<char, 8> port_buffer;
  std::string path;
  // A pathname that any text matches need not be made for a test.
  const bool path_needed =
      out || compiled[UrlPatternComponent::pathname].kind != Component::Kind::anything;
  return compiled.match(url_views(url, port_buffer, path, path_needed), out);
}

// The component texts of an input, or absent when the input cannot match at all.
Result<std::optional<ComponentTexts>> input_values(const UrlPatternInput& input,
                                                   std::optional<std::string_view> base_url) {
  using Values = ComponentTexts;
  if (input.init) {
    if (base_url) return Error{"a base URL cannot be given with an init record"};
    UrlPatternInit defaults;
    for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i)
      defaults[static_cast<UrlPatternComponent>(i)] = "";
    auto processed = process_init(*input.init, InitType::url, defaults);
    if (!processed) return std::optional<Values>();
    Values values;
    for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
      values[i] = processed.value()[static_cast<UrlPatternComponent>(i)].value_or("");
    }
    return std::optional<Values>(std::move(values));
  }
  std::string_view text = input.url ? std::string_view(*input.url) : std::string_view();
  std::optional<Url> base;
  if (base_url) {
    auto parsed = Url::parse(*base_url);
    if (!parsed) return std::optional<Values>();
    base = std::move(parsed.value());
  }
  auto url = Url::parse(text, base ? &*base : nullptr);
  if (!url) return std::optional<Values>();
  const Url& u = url.value();
  return std::optional<Values>(Values{u.scheme(), u.username(), u.password(), u.hostname(),
                                      u.port() ? std::to_string(*u.port()) : std::string(),
                                      u.pathname(), u.query().value_or(""),
                                      u.fragment().value_or("")});
}

}  // namespace

Result<bool> UrlPattern::test(const UrlPatternInput& input,
                              std::optional<std::string_view> base_url) const {
  auto values = input_values(input, base_url);
  if (!values) return values.error();
  if (!values.value()) return false;
  return compiled_->match(views_of(*values.value()), nullptr);
}

bool UrlPattern::test(std::string_view url) const {
  auto parsed = Url::parse(url);
  return parsed && test(parsed.value());
}

bool UrlPattern::test(const Url& url) const { return match_url(*compiled_, url, nullptr); }

Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    const UrlPatternInput& input, std::optional<std::string_view> base_url) const {
  auto values = input_values(input, base_url);
  if (!values) return values.error();
  if (!values.value()) return std::optional<UrlPatternResult>();
  UrlPatternResult result;
  if (!compiled_->match(views_of(*values.value()), &result))
    return std::optional<UrlPatternResult>();
  return std::optional<UrlPatternResult>(std::move(result));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  UrlPatternResult result;
  if (!match_url(*compiled_, url, &result)) return std::nullopt;
  return result;
}

namespace url_pattern_detail {

std::optional<UrlPatternInit> split_plain_origin(std::string_view text) {
  auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  auto separator = text.find("://");
  if (separator == std::string_view::npos || separator == 0 || !is_ascii_alpha(text[0]))
    return std::nullopt;
  std::string_view scheme = text.substr(0, separator);
  for (char c : scheme)
    if (!alnum(c)) return std::nullopt;
  std::string_view rest = text.substr(separator + 3);
  std::string_view path;
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    path = rest.substr(slash);
    rest = rest.substr(0, slash);
  }
  std::optional<std::string_view> port;
  if (auto colon = rest.find(':'); colon != std::string_view::npos) {
    port = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
    if (port->empty()) return std::nullopt;
    for (char c : *port)
      if (c < '0' || c > '9') return std::nullopt;
  }
  if (rest.empty()) return std::nullopt;
  if (rest != "*")
    for (char c : rest)
      if (!alnum(c) && c != '-' && c != '.') return std::nullopt;
  for (char c : path)
    if (!alnum(c) && c != '/' && c != '-' && c != '.' && c != '_' && c != '~') return std::nullopt;
  UrlPatternInit init;
  init.protocol = std::string(scheme);
  init.hostname = std::string(rest);
  init.port = std::string(port.value_or(""));
  if (!path.empty()) init.pathname = std::string(path);
  return init;
}

}  // namespace url_pattern_detail

Result<UrlPattern> compile_origin_pattern(std::string_view origin_text) {
  // The plain form needs no constructor-string parser, which is most of a compile's cost.
  std::optional<UrlPatternInit> plain = split_plain_origin(origin_text);
  auto init = plain ? Result<UrlPatternInit>(std::move(*plain))
                    : UrlPattern::parse_constructor_string(origin_text);
  if (!init) return Error{"invalid origin '" + std::string(origin_text) + "': " + init.message()};
  if (!init->protocol)
    return Error{"invalid origin '" + std::string(origin_text) + "': it names no scheme"};
  if (init->hostname && !init->port) init->port = "";
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  auto pattern = UrlPattern::compile(init.value());
  if (!pattern)
    return Error{"invalid origin '" + std::string(origin_text) + "': " + pattern.message()};
  return pattern;
}

}  // namespace base
