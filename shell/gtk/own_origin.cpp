// The program's own pages refuse to show in a frame of a page that is not one of them; the
// pages themselves are served by OwnOriginScheme.
#include "window.h"

namespace shell::gtk {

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
