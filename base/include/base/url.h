// WHATWG URL: parsing, the URL record's components, serialisation and the setters of the URL API.
//
// Scope: the whole basic URL parser (UTF-8 input only; no other query encodings), hosts,
// serialisation, origins and the setters. Domains go to ASCII by UTS 46 through ICU, the
// implementation that the web engine's own URL parser uses, so that both take the same hosts.
// URLSearchParams is not part of this layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

// A parsed URL as the WHATWG URL standard defines it. Components are kept as in the
// URL record; the accessors return them in the forms of the URL API (without the
// delimiters), and href() is the record's serialisation.
class Url {
 public:
  enum class HostKind { none, domain, ipv4, ipv6, opaque, empty };

  // The basic URL parser with an optional base. An input that fails to parse yields an
  // error whose message names the failure (for example "relative URL without a base").
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);
  static Result<Url> parse(std::string_view input, std::string_view base);

  // The parser's states, of which the setters (and callers that canonicalise single
  // components) use some as state overrides.
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment
  };
  // What a run with a state override did: took the value, ignored it as the standard
  // says (the URL is unchanged), or failed. As in the standard, a component parsed before
  // a failure stays set (a host before a bad port).
  enum class ParseOutcome { ok, ignored, failure };
  // The basic URL parser given `url` and a state override. Tabs and newlines are removed
  // from the input; leading and trailing spaces are kept, as the standard does for overrides.
  static ParseOutcome parse_with_override(std::string_view input, Url& url, State state);

  std::string href() const;  // the serialisation
  std::string serialize(bool exclude_fragment) const;
  std::string origin() const;  // ASCII serialisation of the origin, "null" when opaque

  const std::string& scheme() const { return scheme_; }  // "https", no colon
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  HostKind host_kind() const { return host_kind_; }
  bool has_host() const { return host_kind_ != HostKind::none; }
  const std::string& hostname() const { return host_; }  // serialised host, "" when none
  std::string host() const;                              // hostname, then ":port" when there is one
  std::optional<uint16_t> port() const { return port_; }  // absent when none or the default
  std::string pathname() const;                           // the serialised path
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  const std::optional<std::string>& query() const { return query_; }        // without "?"
  const std::optional<std::string>& fragment() const { return fragment_; }  // without "#"
  std::string search() const;  // "?query", or "" when the query is absent or empty
  std::string hash() const;    // "#fragment", or "" when the fragment is absent or empty
  bool is_special() const;

  // The URL API's setters (URL standard, "API"), each running the basic URL parser with
  // its state override. A value that the standard ignores leaves the URL as it was; the
  // result is false then, and when the parser failed (a host set before a bad port stays,
  // as in the standard); true when the value was taken.
  bool set_protocol(std::string_view value);
  bool set_username(std::string_view value);
  bool set_password(std::string_view value);
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  bool cannot_have_credentials_or_port() const;
  void strip_trailing_spaces_from_opaque_path();

  std::string scheme_;
  std::string username_;
  std::string password_;
  HostKind host_kind_ = HostKind::none;
  std::string host_;
  std::optional<uint16_t> port_;
  std::optional<std::string> opaque_path_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;

  friend class UrlParser;
};

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443,
// "ftp" 21), absent for "file" and every other scheme.
std::optional<uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// Percent-encoding with one of the standard's encode sets, for callers that build
// URL components (the URL Pattern layer canonicalises this way).
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo, component };
std::string percent_encode(std::string_view input, EncodeSet set);
std::string percent_decode(std::string_view input);

// The host parser (domain to ASCII, IPv4, IPv6, opaque host) as the standard defines it;
// the result is the serialised host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace base
