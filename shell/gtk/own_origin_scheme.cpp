// The program's own pages served from the embedded store at the custom scheme.
#include "shell/gtk/own_origin_scheme.h"

#include <string>

#include "shell/own_origin.h"

namespace shell::gtk {
namespace {
// Where the asset handler's debug lines go: G_MESSAGES_DEBUG names it to show them.
constexpr const char* kAssetLogDomain = "velmora";

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}
}  // namespace

OwnOriginScheme::OwnOriginScheme(std::shared_ptr<const AssetStore> assets)
    : assets_(std::move(assets)) {}

OwnOriginScheme::~OwnOriginScheme() {
  if (cell_) *cell_ = nullptr;
}

void OwnOriginScheme::register_in(WebKitWebContext* context) {
  const std::string scheme(kAssetScheme);
  // The handler is reached through a cell the destructor clears, as the engine may ask after
  // the handler has gone.
  cell_ = new OwnOriginScheme*(this);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, cell_, nullptr);
  // Secure, so that https pages may reach it; CORS-enabled, as the engine wants for
  // top-level loads of a custom scheme.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void OwnOriginScheme::serve(WebKitURISchemeRequest* request, gpointer data) {
  OwnOriginScheme* scheme = *static_cast<OwnOriginScheme**>(data);
  if (scheme) return scheme->on_request(request);
  finish_with_error(request, G_IO_ERROR_CLOSED, "the application has ended");
}

void OwnOriginScheme::on_request(WebKitURISchemeRequest* request) {
  auto url = base::Url::parse(webkit_uri_scheme_request_get_uri(request));
  if (!url || !is_own_page(*url) || !assets_) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  AssetResponse served = serve_asset(*assets_, url->pathname(), csp_);
  for (const std::string& line : served.debug_log)
    g_log(kAssetLogDomain, G_LOG_LEVEL_DEBUG, "%s", line.c_str());
  GBytes* bytes = g_bytes_new(served.body.data(), served.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, gint64(served.body.size()));
  webkit_uri_scheme_response_set_status(response, guint(served.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (served.content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy",
                                served.content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace shell::gtk
