// Command grants: which pages, in which windows and web views, may call one command.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/glob.h"
#include "base/result.h"
#include "base/url.h"
#include "base/url_pattern.h"

namespace client::permissions {

// A compiled window or web-view label glob, kept with its source text.
class LabelGlob {
 public:
  LabelGlob(std::string text, base::Glob glob) : text_(std::move(text)), glob_(std::move(glob)) {}
  const std::string& text() const { return text_; }
  const base::Glob& glob() const { return glob_; }

 private:
  std::string text_;
  base::Glob glob_;
};

// The window or web-view globs of a grant, in order. The list is immutable and shared by
// every copy of the grant, so that the copies an access check hands out copy no glob.
class LabelGlobList {
 public:
  LabelGlobList() = default;
  // Implicit, so that a grant is written with its globs in braces.
  LabelGlobList(std::vector<LabelGlob> globs)
      : globs_(globs.empty() ? nullptr
                             : std::make_shared<const std::vector<LabelGlob>>(std::move(globs))) {}
  LabelGlobList(std::initializer_list<LabelGlob> globs)
      : LabelGlobList(std::vector<LabelGlob>(globs)) {}

  std::vector<LabelGlob>::const_iterator begin() const { return list().begin(); }
  std::vector<LabelGlob>::const_iterator end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const LabelGlob& operator[](std::size_t i) const { return list()[i]; }

 private:
  const std::vector<LabelGlob>& list() const {
    static const std::vector<LabelGlob> kNone;
    return globs_ ? *globs_ : kNone;
  }
  std::shared_ptr<const std::vector<LabelGlob>> globs_;
};

// The pages that a grant is for: the program's own pages, or pages whose address matches a
// URL Pattern. The compiled pattern is immutable and shared by all copies of the grant.
struct GrantOrigin {
  struct Local {};
  struct Remote {
    std::string patternText;  // the origin text exactly as configured
    base::UrlPattern pattern;
  };
  std::variant<Local, Remote> value;

  bool is_local() const { return std::holds_alternative<Local>(value); }
  const Remote* remote() const { return std::get_if<Remote>(&value); }
};

struct CommandGrant {
  std::optional<uint64_t> scopeId;
  LabelGlobList windowGlobs;
  LabelGlobList webviewGlobs;
  GrantOrigin origin;
};

// Who calls: the program's own pages, or a remote page with the address that came with the call.
struct CallerOrigin {
  struct Local {};
  struct Remote {
    base::Url address;
  };
  std::variant<Local, Remote> value;

  static CallerOrigin local() { return {Local{}}; }
  static CallerOrigin remote(base::Url address) { return {Remote{std::move(address)}}; }
  bool is_local() const { return std::holds_alternative<Local>(value); }
  const Remote* remote() const { return std::get_if<Remote>(&value); }
};

// Compiles the origin text of a remote grant. A text without a scheme, or any URL Pattern
// error, fails.
base::Result<GrantOrigin> parse_remote_url_pattern(std::string_view text);

// Compiles a window or web-view label text. The error's message carries the glob library's
// text and the character position at which the error was found.
base::Result<LabelGlob> compile_label_glob(std::string_view text);

// Whether a page address matches a compiled origin pattern; a test that fails is no match.
bool url_pattern_test(const base::UrlPattern& pattern, const base::Url& address);

// Whether a label matches a glob as a whole, case-sensitively.
bool glob_match(const LabelGlob& glob, std::string_view label);

// Whether one grant admits a call from `caller` in the web view `webview_label` of the window
// `window_label`: the origins must agree (both local, or the remote address matches the
// pattern), and then a web-view glob or a window glob must match.
bool grant_matches_caller(const CommandGrant& grant, const CallerOrigin& caller,
                          std::string_view window_label, std::string_view webview_label);

// Whether the origin part of a grant matches the caller (the first step of admission).
bool grant_origin_matches(const GrantOrigin& origin, const CallerOrigin& caller);

// Classifies a calling page by the address that came with its call: local when it is one of
// the program's own pages (the shell's rule), remote otherwise. An address that does not parse
// (an opaque origin's "null", for example) is an error: it can match no grant.
base::Result<CallerOrigin> classify_caller(std::string_view page_address);

}  // namespace client::permissions
