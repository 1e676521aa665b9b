// The program's own origin: its pages served from the embedded store at the custom scheme,
// and their refusal to show in a frame of a page that is not one of them.
#include "window.h"

namespace shell::gtk {

void GtkRuntime::register_own_origin() {
  const std::string scheme(kAssetScheme);
  // The handler reaches the runtime through a cell the destructor clears, as the engine
  // may ask after the runtime has gone.
  scheme_cell_ = new GtkRuntime*(this);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), serve_own_origin,
                                         scheme_cell_, nullptr);
  // Secure, so that https pages may reach it; CORS-enabled, as the engine wants for
  // top-level loads of a custom scheme.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void GtkRuntime::serve_own_origin(WebKitURISchemeRequest* request, gpointer data) {
  GtkRuntime* runtime = *static_cast<GtkRuntime**>(data);
  if (runtime) return runtime->on_scheme_request(request);
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the application has ended");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

namespace {
// Where the asset handler's debug lines go: G_MESSAGES_DEBUG names it to show them.
constexpr const char* kAssetLogDomain = "velmora";
}  // namespace

void GtkRuntime::on_scheme_request(WebKitURISchemeRequest* request) {
  auto url = base::Url::parse(webkit_uri_scheme_request_get_uri(request));
  if (!url || !is_own_page(*url) || !context_.asset_bundle) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  AssetResponse served = serve_asset(*context_.asset_bundle, url->pathname(), csp_);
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

gboolean GtkRuntime::on_frame_response(WebKitWebView* view,
                                       WebKitResponsePolicyDecision* response) {
  // The engine checks no frame policy of a response at a custom scheme: the own pages'
  // refusal to show in a frame of a remote page is made here, before the frame's document
  // exists.
  if (webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
  const char* frame = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* top = webkit_web_view_get_uri(view);
  if (!frame || channel::may_show_in_frame(frame, top ? top : "")) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
  return TRUE;
}

}  // namespace shell::gtk
