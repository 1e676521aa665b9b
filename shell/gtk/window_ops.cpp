// The GTK runtime's window operations, by label: carried out at once on the UI thread, and
// posted to it (and awaited where they answer) from other threads.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include "window.h"

namespace shell::gtk {

base::Error no_window(std::string_view label) {
  return base::make_error("no window with the label `" + std::string(label) + "`");
}
base::Error loop_gone() { return base::make_error("the event loop no longer takes requests"); }

void present(GtkWindow* window, const std::string& activation_token) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (!activation_token.empty()) {
    // On Wayland a compositor that guards the focus (KWin) brings a window forward only for
    // a token handed out for a user's action elsewhere: the toolkit's own token, made without
    // an input event of this program, is refused while another program is in front. On X11
    // the startup id ends the launcher's start-up feedback and carries the time of the
    // user's action.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_WAYLAND_DISPLAY(display))
      gdk_wayland_display_set_startup_notification_id(display, activation_token.c_str());
    else
      gtk_window_set_startup_id(window, activation_token.c_str());
  }
  // A real server time lets the window manager's focus-stealing rules pass the request.
  guint32 time = GDK_CURRENT_TIME;
  if (native && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
  gtk_window_present_with_time(window, time);
}

void run_script_for_effect(WebKitWebView* view, std::string_view script, const char* world) {
  GCancellable* no_result = g_cancellable_new();
  webkit_web_view_evaluate_javascript(view, script.data(), gssize(script.size()), world, nullptr,
                                      no_result, nullptr, nullptr);
  g_cancellable_cancel(no_result);
  g_object_unref(no_result);
}

namespace {

// GTK hands a window's new size hints to the window manager when it lays the window out
// in its next frame; a maximise sent before then finds the window still fixed in size.
void maximize_after_next_frame(GtkWindow* window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (!clock) {
    gtk_window_maximize(window);
    return;
  }
  struct Pending {
    GtkWindow* window;
    gulong handler = 0;
  };
  auto* pending = new Pending{window};
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&pending->window));
  pending->handler =
      g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer data) {
                              auto* p = static_cast<Pending*>(data);
                              g_signal_handler_disconnect(c, p->handler);
                              if (p->window) {
                                g_object_remove_weak_pointer(
                                    G_OBJECT(p->window), reinterpret_cast<gpointer*>(&p->window));
                                gtk_window_maximize(p->window);
                              }
                              delete p;
                            }),
                            pending, nullptr, GConnectFlags(0));
  gtk_widget_queue_resize(GTK_WIDGET(window));
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

class EngineWebview : public NativeWebview {
 public:
  explicit EngineWebview(WebKitWebView* view) : view_(view) {}
  base::Result<void> set_muted(bool muted) override {
    webkit_web_view_set_is_muted(view_, muted);
    return base::ok();
  }

 private:
  WebKitWebView* view_;
};

}  // namespace

base::Result<void> GtkRuntime::post_to_window(std::string_view label,
                                              std::function<void(Window&)> op) {
  std::string name(label);
  if (on_ui_thread()) {
    Window* w = find(name);
    if (!w) return no_window(name);
    op(*w);
    return base::ok();
  }
  if (loop_ended_) return loop_gone();
  post_to_ui([this, name, op = std::move(op)] {
    if (Window* w = find(name)) op(*w);
  });
  return base::ok();
}

std::vector<std::string> GtkRuntime::window_labels() {
  auto labels = on_ui<std::vector<std::string>>([this]() -> base::Result<std::vector<std::string>> {
    std::vector<std::string> out;
    for (auto& [label, w] : windows_) out.push_back(label);
    return out;
  });
  return labels ? labels.value() : std::vector<std::string>{};
}

bool GtkRuntime::has_window(std::string_view label) {
  std::string name(label);
  auto found = on_ui<bool>([this, name]() -> base::Result<bool> { return find(name) != nullptr; });
  return found && found.value();
}

base::Result<void> GtkRuntime::show_window(std::string_view label) {
  return post_to_window(label, [](Window& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

base::Result<void> GtkRuntime::hide_window(std::string_view label) {
  return post_to_window(label, [](Window& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

base::Result<void> GtkRuntime::unminimize_window(std::string_view label) {
  return with_window<void>(label, [](Window& w) -> base::Result<void> {
    gtk_window_deiconify(w.window);
    w.minimized = false;
    return base::ok();
  });
}

base::Result<void> GtkRuntime::set_window_focus(std::string_view label) {
  return with_window<void>(label, [this](Window& w) -> base::Result<void> {
    // Presenting maps and restores a window: a hidden or minimised one stays as it is, and
    // only showing and restoring it, asked for on their own, bring it back. (Wayland never
    // says that a window is minimised: there it counts as not, and the compositor restores a
    // window it is asked to bring forward.) The desktop's token serves this once.
    if (gtk_widget_get_visible(GTK_WIDGET(w.window)) && !w.minimized)
      present(w.window, std::exchange(activation_token_, {}));
    return base::ok();
  });
}

base::Result<void> GtkRuntime::set_window_full_screen(std::string_view label, bool on) {
  return with_window<void>(label, [on](Window& w) -> base::Result<void> {
    if (on)
      gtk_window_fullscreen(w.window);
    else
      gtk_window_unfullscreen(w.window);
    // The state answers the request at once, so that a toggle pressed again before the
    // window manager has answered undoes it; the manager's answer then sets it for good.
    w.full_screen = on;
    return base::ok();
  });
}

base::Result<bool> GtkRuntime::is_window_maximizable(std::string_view label) {
  return with_window<bool>(label, [](Window& w) -> base::Result<bool> {
    return w.maximizable && gtk_window_get_resizable(w.window);
  });
}

base::Result<bool> GtkRuntime::is_window_full_screen(std::string_view label) {
  return with_window<bool>(label, [](Window& w) -> base::Result<bool> { return w.full_screen; });
}

base::Result<void> GtkRuntime::close_window(std::string_view label) {
  std::string name(label);
  auto queue = [this, name] {
    post_to_ui([this, name] {
      if (Window* w = find(name)) gtk_window_close(w->window);
    });
  };
  // A close request is always queued, on the UI thread as well, so that it comes after
  // the handler that asked for it.
  if (on_ui_thread()) {
    if (!find(name)) return no_window(name);
    queue();
    return base::ok();
  }
  if (loop_ended_) return loop_gone();
  queue();
  return base::ok();
}

base::Result<void> GtkRuntime::set_window_title(std::string_view label, std::string_view title) {
  std::string text(title);
  return with_window<void>(label, [text](Window& w) -> base::Result<void> {
    gtk_window_set_title(w.window, text.c_str());
    return base::ok();
  });
}

base::Result<void> GtkRuntime::set_window_resizable(std::string_view label, bool on) {
  return with_window<void>(label, [on](Window& w) -> base::Result<void> {
    gtk_window_set_resizable(w.window, on);
    if (on && w.maximize_when_resizable) {
      w.maximize_when_resizable = false;
      maximize_after_next_frame(w.window);
    }
    return base::ok();
  });
}

base::Result<void> GtkRuntime::set_window_maximizable(std::string_view label, bool on) {
  return with_window<void>(label, [on](Window& w) -> base::Result<void> {
    w.maximizable = on;
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.window)))
      gdk_window_set_functions(native,
                               on ? GDK_FUNC_ALL : GdkWMFunction(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
    return base::ok();
  });
}

base::Result<void> GtkRuntime::maximize_window(std::string_view label) {
  return with_window<void>(label, [](Window& w) -> base::Result<void> {
    if (!gtk_window_get_resizable(w.window)) w.maximize_when_resizable = true;
    gtk_window_maximize(w.window);
    return base::ok();
  });
}

base::Result<void> GtkRuntime::run_script(std::string_view label, std::string script) {
  auto run = [this, script = std::move(script)](Window& w) { run_page_script(w, script); };
  if (on_ui_thread()) return post_to_window(label, run);
  return with_window<void>(label, [run](Window& w) -> base::Result<void> {
    run(w);
    return base::ok();
  });
}

base::Result<void> GtkRuntime::with_native_webview(std::string_view label,
                                                   std::function<void(NativeWebview&)> body) {
  return with_window<void>(label, [body = std::move(body)](Window& w) -> base::Result<void> {
    EngineWebview native(w.view);
    body(native);
    return base::ok();
  });
}

void GtkRuntime::use_activation_token(std::string token) {
  if (token.empty()) return;
  post_to_ui([this, token = std::move(token)]() mutable { activation_token_ = std::move(token); });
}

void GtkRuntime::add_window_event_listener(std::string_view label, WindowEventHandler handler) {
  (void)with_window<void>(label, [handler = std::move(handler)](Window& w) -> base::Result<void> {
    w.listeners.push_back(handler);
    return base::ok();
  });
}

}  // namespace shell::gtk
