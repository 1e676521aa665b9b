// The GTK runtime's page loads: the program's notifications of each load, and what a window
// shows when its page cannot be shown (a failed load, a web process that ended).
#include "shell/web_engine/page_loads.h"

#include "window.h"

namespace shell::gtk {

namespace {

// A task that more than one event may start, of which the first does.
using Once = std::shared_ptr<std::function<void()>>;
void run_once(const Once& once) {
  if (auto task = std::exchange(*once, nullptr)) task();
}

}  // namespace

void GtkRuntime::on_load_changed(Window& w, WebKitLoadEvent event) {
  bound_page_load(w, event);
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
    if (!std::exchange(w.first_load_ended, true))
      for (Once& waiting : std::exchange(w.after_first_load, {}))
        post_to_ui([waiting] { run_once(waiting); });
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

// What a timer or the engine's later word needs to find a load's window again.
struct LoadRef {
  std::weak_ptr<GtkRuntime> runtime;
  std::string label;
  WebKitWebView* view;
  unsigned load;
};

}  // namespace

void GtkRuntime::after_first_page_load(std::string_view label, std::chrono::milliseconds bound,
                                       std::function<void()> task) {
  auto once = std::make_shared<std::function<void()>>(std::move(task));
  post_to_ui([weak = weak_from_this(), label = std::string(label), bound, once] {
    auto alive = weak.lock();
    Window* w = alive ? alive->find(label) : nullptr;
    if (!w || w->first_load_ended) return run_once(once);
    w->after_first_load.push_back(once);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(bound.count()),
        [](gpointer data) -> gboolean {
          run_once(*static_cast<Once*>(data));
          return G_SOURCE_REMOVE;
        },
        new Once(once), [](gpointer data) { delete static_cast<Once*>(data); });
  });
}

void GtkRuntime::bound_page_load(Window& w, WebKitLoadEvent event) {
  // The window a load was started in, while that load is its current one.
  static constexpr auto window_of = [](const LoadRef& ref, std::shared_ptr<GtkRuntime>& alive) {
    alive = ref.runtime.lock();
    Window* w = alive ? alive->find(ref.label) : nullptr;
    return w && w->view == ref.view && w->load == ref.load ? w : nullptr;
  };
  static constexpr auto current_address = [](Window& w) {
    const char* uri = webkit_web_view_get_uri(w.view);
    return std::string(uri ? uri : "");
  };
  if (event == WEBKIT_LOAD_STARTED) {
    w.document_done = false;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT,
        guint(std::chrono::duration_cast<std::chrono::milliseconds>(web_engine::kPageDocumentBound)
                  .count()),
        [](gpointer data) -> gboolean {
          std::shared_ptr<GtkRuntime> alive;
          Window* w = window_of(*static_cast<LoadRef*>(data), alive);
          // A server that stopped answering, or that sends its page a byte at a time.
          if (w && !w->document_done)
            alive->show_failure_page(*w, PageFailure::no_answer, current_address(*w));
          return G_SOURCE_REMOVE;
        },
        new LoadRef{weak_from_this(), w.label, w.view, ++w.load},
        [](gpointer data) { delete static_cast<LoadRef*>(data); });
    return;
  }
  if (event == WEBKIT_LOAD_FINISHED) w.document_done = true;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  WebKitWebResource* document = webkit_web_view_get_main_resource(w.view);
  if (!document) return;
  g_signal_connect_data(
      document, "finished", G_CALLBACK(+[](WebKitWebResource* document, gpointer data) {
        const LoadRef& ref = *static_cast<LoadRef*>(data);
        std::shared_ptr<GtkRuntime> alive;
        Window* w = window_of(ref, alive);
        if (!w) return;
        w->document_done = true;
        WebKitURIResponse* response = webkit_web_resource_get_response(document);
        const unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
        if (!web_engine::is_empty_error_reply(status, "")) return;
        // An error: whether it holds anything to see is known once its content is read.
        webkit_web_resource_get_data(
            document, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<std::pair<LoadRef, unsigned>> error(
                  static_cast<std::pair<LoadRef, unsigned>*>(data));
              gsize size = 0;
              guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source),
                                                                  result, &size, nullptr);
              const std::string body(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
              g_free(bytes);
              std::shared_ptr<GtkRuntime> alive;
              Window* w = window_of(error->first, alive);
              if (w && web_engine::is_empty_error_reply(error->second, body))
                alive->show_failure_page(*w, PageFailure::server_error, current_address(*w));
            },
            new std::pair<LoadRef, unsigned>(ref, status));
      }),
      new LoadRef{weak_from_this(), w.label, w.view, w.load},
      [](gpointer data, GClosure*) { delete static_cast<LoadRef*>(data); }, GConnectFlags(0));
}

gboolean GtkRuntime::on_load_failed(Window& w, const char* address, GError* error) {
  // The load is over, whatever follows; its bound no longer applies.
  w.document_done = true;
  // A load that the program or the page stopped, or that became a download, is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  show_failure_page(w, PageFailure::load_failed, address ? address : "");
  return TRUE;
}

void GtkRuntime::on_web_process_ended(Window& w, WebKitWebProcessTerminationReason reason) {
  using web_engine::ProcessEndReason;
  // The program ends web processes itself to start a page afresh, and when it ends.
  ProcessEndReason why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                             ? ProcessEndReason::exceeded_memory_limit
                             : ProcessEndReason::crashed;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    why = ending_ ? ProcessEndReason::ended_at_exit : ProcessEndReason::ended_to_reload;
  take_hang_step(w, w.hang.on_process_ended());
  switch (w.process_ends.on_end(why, web_engine::Clock::now())) {
    case web_engine::ProcessEndAction::reload:
      // The page is given a new web process and loaded again.
      webkit_web_view_reload(w.view);
      break;
    case web_engine::ProcessEndAction::show_failure_page: {
      const char* uri = webkit_web_view_get_uri(w.view);
      show_failure_page(w, PageFailure::process_ended, uri ? uri : "");
      break;
    }
    case web_engine::ProcessEndAction::nothing:
      break;
  }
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
  std::string html = page_failure_html(hooks_.page_failure, w.kind, failure,
                                       reloadable ? url->href() : std::string());
  webkit_web_view_load_alternate_html(w.view, html.c_str(),
                                      reloadable ? url->href().c_str() : "about:blank", nullptr);
  w.failure_loading.reset();
  if (reloadable) w.failure_loading = url->href();
}

}  // namespace shell::gtk
