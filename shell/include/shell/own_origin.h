// The origin at which the shell serves the program's own pages, and the one rule that tells
// whether an address is one of them.
#pragma once

#include <string_view>

#include "base/url.h"

namespace shell {

inline constexpr std::string_view kAssetScheme = "velmora";
inline constexpr std::string_view kAssetHost = "localhost";
// The origin as the web engine serialises it for the own pages' documents.
inline constexpr std::string_view kAssetOrigin = "velmora://localhost";

// Whether an address, or a document's serialised origin, is one of the program's own pages:
// the own scheme, the own host and no port, whatever its path, query or fragment. The URL
// standard gives the own (non-special) scheme the opaque origin "null", so the parts are
// compared rather than origins. A page at the own host on another port is not one of them:
// no such page can be served.
inline bool is_own_page(const base::Url& url) {
  return url.scheme() == kAssetScheme && url.has_host() && url.hostname() == kAssetHost &&
         !url.port();
}

// The same for a text; one that does not parse is not an own page.
inline bool is_own_page(std::string_view address) {
  auto url = base::Url::parse(address);
  return url && is_own_page(*url);
}

}  // namespace shell
