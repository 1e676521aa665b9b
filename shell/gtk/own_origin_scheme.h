// The program's own origin at its custom scheme: its pages served from the embedded store under
// their content security policy.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include "shell/assets/serve_asset.h"
#include "shell/context.h"

namespace shell::gtk {

class OwnOriginScheme {
 public:
  explicit OwnOriginScheme(std::shared_ptr<const AssetStore> assets);
  ~OwnOriginScheme();
  OwnOriginScheme(const OwnOriginScheme&) = delete;
  OwnOriginScheme& operator=(const OwnOriginScheme&) = delete;

  // Makes the scheme the engine's in `context`; once, on the UI thread.
  void register_in(WebKitWebContext* context);
  void set_content_security_policy(std::optional<Csp> policy) { csp_ = std::move(policy); }

 private:
  // The engine's call for a request of the own origin; `cell` holds the handler, or null once
  // it has gone.
  static void serve(WebKitURISchemeRequest* request, gpointer cell);
  void on_request(WebKitURISchemeRequest* request);

  std::shared_ptr<const AssetStore> assets_;
  std::optional<Csp> csp_;
  OwnOriginScheme** cell_ = nullptr;
};

}  // namespace shell::gtk
