// Command grants: compiling their texts, classifying callers and the admission rule.
#include "client/context/permissions/grant.h"

#include "shell/own_origin.h"

namespace client::permissions {

base::Result<GrantOrigin> parse_remote_url_pattern(std::string_view text) {
  auto pattern = base::compile_origin_pattern(text);
  if (!pattern.ok()) return pattern.error();
  return GrantOrigin{GrantOrigin::Remote{std::string(text), std::move(pattern).value()}};
}

base::Result<LabelGlob> compile_label_glob(std::string_view text) {
  auto glob = base::Glob::compile(text);
  if (!glob.ok()) return glob.error();
  return LabelGlob(std::string(text), std::move(glob).value());
}

bool url_pattern_test(const base::UrlPattern& pattern, const base::Url& address) {
  return pattern.test(address);
}

bool glob_match(const LabelGlob& glob, std::string_view label) {
  return glob.glob().matches(label);
}

bool grant_origin_matches(const GrantOrigin& origin, const CallerOrigin& caller) {
  if (origin.is_local() || caller.is_local()) return origin.is_local() && caller.is_local();
  return url_pattern_test(origin.remote()->pattern, caller.remote()->address);
}

bool grant_matches_caller(const CommandGrant& grant, const CallerOrigin& caller,
                          std::string_view window_label, std::string_view webview_label) {
  if (!grant_origin_matches(grant.origin, caller)) return false;
  for (const auto& glob : grant.webviewGlobs)
    if (glob_match(glob, webview_label)) return true;
  for (const auto& glob : grant.windowGlobs)
    if (glob_match(glob, window_label)) return true;
  return false;
}

base::Result<CallerOrigin> classify_caller(std::string_view page_address) {
  auto address = base::Url::parse(page_address);
  if (!address.ok())
    return base::Error{"the calling page's address does not parse: " + address.message()};
  if (shell::is_own_page(address.value())) return CallerOrigin::local();
  return CallerOrigin::remote(std::move(address).value());
}

}  // namespace client::permissions
