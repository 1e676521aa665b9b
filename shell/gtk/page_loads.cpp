// The GTK runtime's page loads: the program's notifications of each load, and what a window
// shows when its page cannot be shown (a failed load, a web process that ended).
#include "window.h"

namespace shell::gtk {

void GtkRuntime::on_load_changed(Window& w, WebKitLoadEvent event) {
  PageLoadPhase phase;
  if (event == WEBKIT_LOAD_COMMITTED) {
    phase = PageLoadPhase::started;
    // The document that commits is the failure page when one was loading, else a page.
    w.failed_address = std::exchange(w.failure_loading, std::nullopt);
    // Tell the new document's bridge which view it is in; views that share a manager
    // cannot be told apart otherwise. The label goes as a JSON string literal.
    const std::string label_literal = json_text(nlohmann::json(w.label));
    std::string tell = "globalThis.velmoraBridgeTold = " + label_literal +
                       "; if (typeof velmoraBridgeTell === 'function') velmoraBridgeTell(" +
                       label_literal + ");";
    run_script_for_effect(w.view, tell, kBridgeWorld);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    phase = PageLoadPhase::finished;
  } else {
    return;
  }
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri || !hooks_.page_load) return;
  auto url = base::Url::parse(uri);
  if (!url) return;
  std::string label = w.label;
  hooks_.page_load(Webview{handle(), label}, PageLoadEvent{std::move(url.value()), phase});
}

namespace {
// A web process that ends again this soon after the last time is not started once more.
constexpr auto kProcessRestartWindow = std::chrono::seconds(60);
}  // namespace

gboolean GtkRuntime::on_load_failed(Window& w, const char* address, GError* error) {
  // A load that the program or the page stopped, or that became a download, is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  show_failure_page(w, PageFailure::load_failed, address ? address : "");
  return TRUE;
}

void GtkRuntime::on_web_process_ended(Window& w, WebKitWebProcessTerminationReason reason) {
  // The program ends web processes itself only when it ends.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const auto now = std::chrono::steady_clock::now();
  const char* uri = webkit_web_view_get_uri(w.view);
  const std::string address = uri ? uri : "";
  const bool again = w.process_ended_at && now - *w.process_ended_at < kProcessRestartWindow;
  w.process_ended_at = now;
  if (again) return show_failure_page(w, PageFailure::process_ended, address);
  // Once in a while a page is given a new web process and loaded again.
  webkit_web_view_reload(w.view);
}

gboolean GtkRuntime::on_navigation(Window& w, WebKitPolicyDecision* decision,
                                   WebKitNavigationAction* action) {
  if (!w.failed_address ||
      webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD)
    return FALSE;
  // The engine reloads a failure page as the page it is, not as the address it stands in
  // for: a reload of it, by a script or the keyboard, loads the address instead.
  std::string address = std::move(*w.failed_address);
  w.failed_address.reset();
  webkit_policy_decision_ignore(decision);
  webkit_web_view_load_uri(w.view, address.c_str());
  return TRUE;
}

void GtkRuntime::show_failure_page(Window& w, PageFailure failure, const std::string& address) {
  // The page stands in for the address, so that a reload, from the keyboard, the page's own
  // link or a script, loads the address again.
  auto url = base::Url::parse(address);
  const bool reloadable =
      url && (url->scheme() == "http" || url->scheme() == "https" || is_own_page(*url));
  std::string html =
      page_failure_html(hooks_.page_failure, failure, reloadable ? url->href() : std::string());
  webkit_web_view_load_alternate_html(w.view, html.c_str(),
                                      reloadable ? url->href().c_str() : "about:blank", nullptr);
  w.failure_loading.reset();
  if (reloadable) w.failure_loading = url->href();
}

}  // namespace shell::gtk
