// The GTK runtime's signal handlers: what the engine and the toolkit report about a window
// and its view, handed to the runtime's own functions.
#include "facilities.h"
#include "shell/facilities/shortcuts/key_codes.h"
#include "shell/facilities/shortcuts/window_keys.h"
#include "window.h"

namespace shell::gtk {

namespace {

// The toolkit's modifier bits in the facility's numbering.
uint32_t modifiers_of(guint state) {
  uint32_t mods = 0;
  if (state & GDK_MOD1_MASK) mods |= modifiers::kAlt;
  if (state & GDK_CONTROL_MASK) mods |= modifiers::kControl;
  if (state & GDK_SHIFT_MASK) mods |= modifiers::kShift;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) mods |= modifiers::kSuper;
  if (state & GDK_META_MASK) mods |= modifiers::kMeta;
  return mods;
}

class PendingClose : public CloseRequest {
 public:
  void prevent() override { prevented = true; }
  bool prevented = false;
};

}  // namespace

// The signal handlers, as plain functions with the runtime's access.
struct Signals {
  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    w->runtime->on_load_changed(*w, event);
  }
  static gboolean channel_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data) {
    auto* group = static_cast<GtkRuntime::ViewGroup*>(data);
    // A view that outlived its runtime gets an error, not a call.
    if (!group->runtime) {
      webkit_script_message_reply_return_error_message(
          reply, R"({"ok":false,"value":"the application has ended"})");
      return TRUE;
    }
    group->runtime->on_channel_message(*group, value, reply);
    return TRUE;
  }
  static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    return w->runtime->on_create(*w, action);
  }
  static void ready_to_show(WebKitWebView* view, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    WebKitWindowProperties* props = webkit_web_view_get_window_properties(view);
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(props, &geometry);
    auto [width, height] = channel::popup_size(geometry.width, geometry.height, w->from_link,
                                               w->runtime->display_size());
    gtk_window_set_default_size(w->window, int(width), int(height));
    gtk_widget_show_all(GTK_WIDGET(w->window));
    present(w->window);
  }
  static gboolean load_failed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                              gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    return w->runtime->on_load_failed(*w, address, error);
  }
  static void web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    w->runtime->on_web_process_ended(*w, reason);
  }
  static gboolean key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    // The keyboard's key symbols are the toolkit's key values.
    const auto key = shortcuts::key_of_keysym(event->keyval);
    if (!key) return FALSE;
    shortcuts::ShortcutRouter* router = window_shortcuts();
    const auto action = shortcuts::decide_window_key(
        *key, modifiers_of(event->state), router ? router->in_window() : std::vector<HotKey>{});
    switch (action.kind) {
      case shortcuts::WindowKeyAction::Kind::none:
        return FALSE;
      // F5 and Ctrl+R load the window's page again, and Alt+Left goes back one page, as
      // browsers do; a reload works after a failure too.
      case shortcuts::WindowKeyAction::Kind::reload:
        w->runtime->reload_page(*w);
        return TRUE;
      case shortcuts::WindowKeyAction::Kind::back:
        webkit_web_view_go_back(w->view);
        return TRUE;
      // A shortcut that the desktop holds nowhere else, as it would act system-wide.
      case shortcuts::WindowKeyAction::Kind::shortcut:
        router->window_press(action.shortcut);
        return TRUE;
    }
    return FALSE;
  }
  static gboolean key_release(GtkWidget*, GdkEventKey* event, gpointer) {
    shortcuts::ShortcutRouter* router = window_shortcuts();
    const auto key = shortcuts::key_of_keysym(event->keyval);
    if (router && key) router->window_release(*key);
    return FALSE;
  }
  static void view_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    // A page's window.close() is a close request like the close box.
    (void)w->runtime->close_window(w->label);
  }
  static gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    return w->runtime->on_script_dialog(*w, dialog);
  }
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    PendingClose request;
    WindowEvent event{WindowEvent::Kind::close_requested, &request};
    auto listeners = w->listeners;
    for (auto& listener : listeners) listener(event);
    return request.prevented ? TRUE : FALSE;
  }
  static gboolean window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    w->full_screen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
      w->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
  }
  static gboolean focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    auto listeners = w->listeners;
    for (auto& listener : listeners) listener(WindowEvent{WindowEvent::Kind::focused});
    return FALSE;
  }
  static gboolean focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    // A shortcut key held when the focus leaves sends its release elsewhere.
    if (shortcuts::ShortcutRouter* router = window_shortcuts()) router->window_focus_lost();
    auto listeners = w->listeners;
    for (auto& listener : listeners) listener(WindowEvent{WindowEvent::Kind::unfocused});
    return FALSE;
  }
  static void destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    w->runtime->on_destroyed(w->label);
  }
  static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) {
    auto* w = static_cast<GtkRuntime::Window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return w->runtime->on_navigation(*w, decision, action);
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
      return w->runtime->on_frame_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    return FALSE;
  }
};

void GtkRuntime::connect_view(Window& w) {
  g_signal_connect(w.view, "load-changed", G_CALLBACK(Signals::load_changed), &w);
  g_signal_connect(w.view, "create", G_CALLBACK(Signals::create), &w);
  g_signal_connect(w.view, "ready-to-show", G_CALLBACK(Signals::ready_to_show), &w);
  g_signal_connect(w.view, "close", G_CALLBACK(Signals::view_close), &w);
  g_signal_connect(w.view, "script-dialog", G_CALLBACK(Signals::script_dialog), &w);
  g_signal_connect(w.view, "load-failed", G_CALLBACK(Signals::load_failed), &w);
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(Signals::decide_policy), &w);
  g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(Signals::web_process_terminated),
                   &w);
}

void GtkRuntime::connect_toplevel(Window& w) {
  GtkWindow* window = w.window;
  g_signal_connect(window, "delete-event", G_CALLBACK(Signals::delete_event), &w);
  g_signal_connect(window, "window-state-event", G_CALLBACK(Signals::window_state), &w);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(Signals::focus_in), &w);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(Signals::focus_out), &w);
  g_signal_connect(window, "destroy", G_CALLBACK(Signals::destroy), &w);
  g_signal_connect(window, "key-press-event", G_CALLBACK(Signals::key_press), &w);
  g_signal_connect(window, "key-release-event", G_CALLBACK(Signals::key_release), &w);
}

void GtkRuntime::connect_channel(WebKitUserContentManager* manager, ViewGroup& group) {
  g_signal_connect(manager, "script-message-with-reply-received::velmora",
                   G_CALLBACK(Signals::channel_message), &group);
}

}  // namespace shell::gtk
