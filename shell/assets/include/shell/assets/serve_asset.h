// How the shell answers a request at the program's own origin from its asset store: the
// request-to-key rules, the fallback chain, the content type and the page's security policy.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets/asset_store.h"

namespace shell {

// A content-security policy as directives in their configured order, each a name and its
// source expressions.
struct Csp {
  std::vector<std::pair<std::string, std::vector<std::string>>> directives;

  // Reads the policy's text form ("default-src 'self'; img-src data:"). Empty directives are
  // skipped; names are compared without regard to case, as browsers do.
  static Csp parse(std::string_view text);
  // The header value: directives joined by "; ", each its name and sources joined by " ".
  std::string to_string() const;
  // Adds one source to the directive `name`. A directive the policy lacks is created from
  // "default-src", which governed it until now; with neither present the kind is not
  // restricted at all and the policy is left as it is.
  void add_source(std::string_view name, std::string_view source);
};

struct AssetResponse {
  // 200, or 404 when not even the fallback page could be read from the store.
  int status = 200;
  // The key the file was found under ("/index.html" for a request served by the fallback).
  std::string key;
  std::string content_type;
  std::vector<std::uint8_t> body;
  // The value of the Content-Security-Policy header; absent when no policy is configured
  // and for everything that is not an HTML page.
  std::optional<std::string> content_security_policy;
  // Lines for the debug log, in order; control characters of request paths are escaped.
  std::vector<std::string> debug_log;
};

// Serves `request_path`, the path of a request at the program's own origin (percent
// escapes as the web engine sent them, without query or fragment).
AssetResponse serve_asset(const AssetStore& store, std::string_view request_path,
                          const std::optional<Csp>& policy);

// The steps of serve_asset, exposed for their own tests and for other callers.

// One trailing "/" removed, percent escapes decoded, read as UTF-8 (invalid sequences become
// U+FFFD), empty made "index.html", otherwise one leading "/" dropped.
std::string asset_request_text(std::string_view request_path);
// The store key of a text: a "/" root, then the segments split at "/" and "\" joined with
// "/", empty and "." segments dropped; ".." stays a segment, so it matches no stored file.
std::string asset_key(std::string_view text);
// The content type of `bytes` served for `request_text`.
std::string asset_content_type(std::span<const std::uint8_t> bytes, std::string_view request_text);

// `bytes` as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// `text` with control characters (C0, DEL, C1) written as "\u{XX}", fit for one log line.
std::string escape_control_characters(std::string_view text);

}  // namespace shell
