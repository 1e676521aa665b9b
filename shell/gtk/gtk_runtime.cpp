// The GTK runtime: windows and web views by label on the UI thread, operations posted from
// other threads, window events, the command channel's engine glue and the program's origin.
#include "gtk_runtime.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <utility>

#include "bridge_script.h"
#include "facilities.h"
#include "shell/assets/serve_asset.h"
#include "shell/dialog.h"
#include "web_sandbox.h"

extern char** environ;

namespace shell::gtk {

namespace {

// The script world of the bridge, where pages cannot reach.
constexpr const char* kBridgeWorld = "velmora-bridge";
constexpr const char* kChannelHandler = "velmora";

std::string json_text(const nlohmann::json& value) {
  // Text that is not UTF-8 is replaced rather than thrown over: a reply must always go out.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string env_or(const char* name, const std::string& fallback) {
  // g_getenv reads the environment under GLib's own lock.
  const char* value = g_getenv(name);
  return value && *value ? std::string(value) : fallback;
}

void present(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  // A real server time lets the window manager's focus-stealing rules pass the request.
  guint32 time = GDK_CURRENT_TIME;
  if (native && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
  gtk_window_present_with_time(window, time);
}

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

class PendingClose : public CloseRequest {
 public:
  void prevent() override { prevented = true; }
  bool prevented = false;
};

}  // namespace

struct GtkRuntime::ViewGroup {
  GtkRuntime* runtime = nullptr;
  // The labels of the views that share one user-content manager: the view it was made for,
  // and the views the engine made for its window.open calls.
  std::vector<std::string> labels;
};

struct GtkRuntime::Window {
  std::string label;
  GtkRuntime* runtime = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<ViewGroup> group;
  std::vector<WindowEventHandler> listeners;
  bool maximizable = true;
  bool full_screen = false;
  // Minimised as the window manager last said, or restored as asked since then: a restore is
  // answered by the manager only later, and a focus request right after it must see it.
  bool minimized = false;
  // A window the engine made for a link with a target: its geometry is the engine's default.
  bool from_link = false;
  // Made because a page asked, through the page API or the engine's window.open.
  bool page_made = false;
  // Window managers maximise only resizable windows: a maximise asked for while the window
  // is fixed in size is carried out when it becomes resizable.
  bool maximize_when_resizable = false;
  // When the view's web process last ended unasked.
  std::optional<std::chrono::steady_clock::time_point> process_ended_at;
  // The address that the failure page stands in for, while it loads and while it shows.
  std::optional<std::string> failure_loading;
  std::optional<std::string> failed_address;
};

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
    double width = 800, height = 600;
    if (!w->from_link && geometry.width > 0 && geometry.height > 0) {
      width = geometry.width;
      height = geometry.height;
    }
    auto [max_w, max_h] = w->runtime->display_size();
    gtk_window_set_default_size(w->window, int(std::clamp(width, 1.0, std::max(1.0, max_w))),
                                int(std::clamp(height, 1.0, std::max(1.0, max_h))));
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
    // F5 and Ctrl+R load the window's page again, as browsers do, also after a failure.
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool reload = (event->keyval == GDK_KEY_F5 && modifiers == 0) ||
                        ((event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R) &&
                         modifiers == GDK_CONTROL_MASK);
    if (!reload) return FALSE;
    webkit_web_view_reload(w->view);
    return TRUE;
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
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* w = static_cast<GtkRuntime::Window*>(data);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return w->runtime->on_navigation(*w, decision, action);
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    // The engine checks no frame policy of a response at a custom scheme: the own pages'
    // refusal to show in a frame of a remote page is made here, before the frame's document
    // exists.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* frame = request ? webkit_uri_request_get_uri(request) : nullptr;
    const char* top = webkit_web_view_get_uri(view);
    if (!frame || channel::may_show_in_frame(frame, top ? top : "")) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  static void scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    GtkRuntime* runtime = *static_cast<GtkRuntime**>(data);
    if (runtime) return runtime->on_scheme_request(request);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the application has ended");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
};

// ---- Worker pool ----

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::push(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // A failing task ends only itself.
    try {
      task();
    } catch (...) {
    }
  }
}

// ---- Construction ----

GtkRuntime::GtkRuntime(ApplicationContext context, Hooks hooks)
    : context_(std::move(context)),
      hooks_(std::move(hooks)),
      ui_thread_(std::this_thread::get_id()) {
  const std::string& id = context_.config.appIdentifier;
  std::string home = env_or("HOME", "/tmp");
  std::string data_dir = env_or("XDG_DATA_HOME", home + "/.local/share") + "/" + id;
  std::string cache_dir = env_or("XDG_CACHE_HOME", home + "/.cache") + "/" + id;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Page content runs in the engine's sandbox wherever this machine can start it.
  enable_web_sandbox(web_context_);

  const std::string scheme(channel::kAssetScheme);
  // The handler reaches the runtime through a cell the destructor clears, as the engine
  // may ask after the runtime has gone.
  scheme_cell_ = new GtkRuntime*(this);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), Signals::scheme_request,
                                         scheme_cell_, nullptr);
  // Secure, so that https pages may reach it; CORS-enabled, as the engine wants for
  // top-level loads of a custom scheme.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  if (context_.default_window_icon) {
    const RgbaIcon& icon = *context_.default_window_icon;
    if (icon.width > 0 && icon.height > 0 &&
        icon.pixels.size() == size_t(icon.width) * icon.height * 4) {
      default_icon_ =
          gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                   int(icon.height), int(icon.width * 4), nullptr, nullptr);
    }
  }

  unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  workers_ = std::make_unique<WorkerPool>(threads);
}

GtkRuntime::~GtkRuntime() {
  *scheme_cell_ = nullptr;
  for (auto& weak : groups_)
    if (auto group = weak.lock()) group->runtime = nullptr;
  for (auto& [label, w] : windows_) {
    g_signal_handlers_disconnect_by_data(w->view, w.get());
    g_signal_handlers_disconnect_by_data(w->window, w.get());
  }
  if (default_icon_) g_object_unref(default_icon_);
}

void GtkRuntime::attach_router() {
  router_ = std::make_unique<channel::Router>(handle(), hooks_.command_handler,
                                              context_.access_authority, *this);
}

bool GtkRuntime::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

GtkWindow* GtkRuntime::native_window(std::string_view label) {
  Window* w = find(label);
  return w ? w->window : nullptr;
}

GtkRuntime::Window* GtkRuntime::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

namespace {
base::Error no_window(std::string_view label) {
  return base::make_error("no window with the label `" + std::string(label) + "`");
}
base::Error loop_gone() { return base::make_error("the event loop no longer takes requests"); }
}  // namespace

template <class T>
base::Result<T> GtkRuntime::on_ui(std::function<base::Result<T>()> op) {
  if (on_ui_thread()) return op();
  if (loop_ended_) return loop_gone();
  auto promise = std::make_shared<std::promise<base::Result<T>>>();
  auto future = promise->get_future();
  post_to_ui([promise, op = std::move(op)] { promise->set_value(op()); });
  // The loop may end before it takes the request; the wait must end then too.
  while (future.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
    if (loop_ended_) return loop_gone();
  }
  return future.get();
}

template <class T>
base::Result<T> GtkRuntime::with_window(std::string_view label,
                                        std::function<base::Result<T>(Window&)> op) {
  std::string name(label);
  return on_ui<T>([this, name, op = std::move(op)]() -> base::Result<T> {
    Window* w = find(name);
    if (!w) return no_window(name);
    return op(*w);
  });
}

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

// ---- Windows ----

void GtkRuntime::apply_icon(GtkWindow* window) {
  if (default_icon_) gtk_window_set_icon(window, default_icon_);
}

WebKitWebView* GtkRuntime::make_view(Window& window) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kChannelHandler,
                                                                         kBridgeWorld);
  auto group = std::make_shared<ViewGroup>();
  group->runtime = this;
  group->labels.push_back(window.label);
  window.group = group;
  groups_.push_back(group);
  // The manager keeps its group alive as long as any view that shares it.
  g_object_set_data_full(G_OBJECT(ucm), "velmora-group", new std::shared_ptr<ViewGroup>(group),
                         [](gpointer p) { delete static_cast<std::shared_ptr<ViewGroup>*>(p); });
  g_signal_connect(ucm, "script-message-with-reply-received::velmora",
                   G_CALLBACK(Signals::channel_message), group.get());

  auto add_script = [ucm](const std::string& source, const char* world) {
    WebKitUserScript* script =
        world
            ? webkit_user_script_new_for_world(
                  source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
  };
  add_script(std::string(kBridgeScript) + "\ninstallVelmoraBridge();\n", kBridgeWorld);
  // A configuration that locks the object prototype freezes it before any other script runs.
  if (context_.config.lockObjectPrototype)
    add_script("Object.freeze(Object.prototype);\n", nullptr);
  // The page API goes into every page when the configuration exposes it; the first script
  // makes the object that the others extend.
  if (context_.config.exposePageApi && context_.page_api_scripts)
    for (std::string_view script : *context_.page_api_scripts)
      add_script(std::string(script), nullptr);
  for (std::string_view script : hooks_.facility_scripts) add_script(std::string(script), nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", ucm, nullptr));
  g_object_unref(ucm);
  return view;
}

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

GtkWindow* GtkRuntime::make_toplevel(Window& w) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w.window = window;
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w.view));
  apply_icon(window);
  g_signal_connect(window, "delete-event", G_CALLBACK(Signals::delete_event), &w);
  g_signal_connect(window, "window-state-event", G_CALLBACK(Signals::window_state), &w);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(Signals::focus_in), &w);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(Signals::focus_out), &w);
  g_signal_connect(window, "destroy", G_CALLBACK(Signals::destroy), &w);
  g_signal_connect(window, "key-press-event", G_CALLBACK(Signals::key_press), &w);
  return window;
}

base::Result<void> GtkRuntime::create_window(const WindowSpec& spec) {
  if (!on_ui_thread()) return base::make_error("windows are created on the UI thread");
  if (!channel::is_valid_window_label(spec.label))
    return base::make_error("window labels may hold only letters, digits, `-`, `/`, `:` and `_`");
  if (find(spec.label))
    return base::make_error("a window with the label `" + spec.label + "` already exists");
  GtkWindow* parent = nullptr;
  if (spec.parent) {
    Window* p = find(*spec.parent);
    if (!p) return base::make_error("the parent window `" + *spec.parent + "` does not exist");
    parent = p->window;
  }

  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.label = spec.label;
  w.runtime = this;
  w.maximizable = spec.maximizable;
  w.view = make_view(w);
  WebKitSettings* settings = webkit_web_view_get_settings(w.view);
  if (spec.user_agent) webkit_settings_set_user_agent(settings, spec.user_agent->c_str());
  if (spec.javascript_disabled) webkit_settings_set_enable_javascript(settings, FALSE);
  connect_view(w);
  GtkWindow* window = make_toplevel(w);

  gtk_window_set_title(window, spec.title.c_str());
  // In GTK 3 window sizes are in application pixels, which the display's scale turns into
  // device pixels: the logical pixels of the settings.
  gtk_window_set_default_size(window, std::max(1, int(spec.width)), std::max(1, int(spec.height)));
  if (spec.min_width || spec.min_height || spec.max_width || spec.max_height) {
    GdkGeometry hints{};
    int mask = 0;
    if (spec.min_width || spec.min_height) {
      hints.min_width = int(spec.min_width.value_or(0));
      hints.min_height = int(spec.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (spec.max_width || spec.max_height) {
      hints.max_width = int(spec.max_width.value_or(G_MAXSHORT));
      hints.max_height = int(spec.max_height.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  }
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorations);
  gtk_window_set_deletable(window, spec.closable);
  gtk_window_set_keep_above(window, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
  if (parent) gtk_window_set_transient_for(window, parent);
  if (spec.x && spec.y)
    gtk_window_move(window, int(*spec.x), int(*spec.y));
  else if (spec.center)
    gtk_window_set_position(window, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (spec.dark && *spec.dark)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  if (!spec.focus) gtk_window_set_focus_on_map(window, FALSE);

  std::string label = spec.label;
  register_window(std::move(owned));

  gtk_widget_show(GTK_WIDGET(w.view));
  gtk_widget_realize(GTK_WIDGET(window));
  if (!spec.maximizable) {
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window)))
      gdk_window_set_functions(native, GdkWMFunction(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
  }
  if (spec.fullscreen) gtk_window_fullscreen(window);
  if (spec.maximized) gtk_window_maximize(window);
  if (spec.visible) {
    gtk_widget_show(GTK_WIDGET(window));
    if (spec.focus) present(window);
  }
  webkit_web_view_load_uri(w.view, spec.url.c_str());
  return base::ok();
}

void GtkRuntime::register_window(std::unique_ptr<Window> window) {
  std::string label = window->label;
  windows_[label] = std::move(window);
}

void GtkRuntime::on_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::unique_ptr<Window> w = std::move(it->second);
  windows_.erase(it);
  auto& labels = w->group->labels;
  labels.erase(std::remove(labels.begin(), labels.end(), label), labels.end());
  g_signal_handlers_disconnect_by_data(w->view, w.get());
  g_signal_handlers_disconnect_by_data(w->window, w.get());
  for (auto& listener : w->listeners) listener(WindowEvent{WindowEvent::Kind::destroyed});
  // The last window gone ends the application, as closing it would.
  if (windows_.empty() && !exit_requested_) exit_app(0);
}

base::Result<void> GtkRuntime::create_page_window(const channel::PageWindowRequest& request) {
  if (page_window_count() >= channel::kMaxPageWindows) return channel::too_many_page_windows();
  WindowSpec spec;
  spec.label = request.label;
  spec.url = request.url;
  spec.title = request.title.value_or(std::string(config::kDefaultWindowTitle));
  spec.width = request.width;
  spec.height = request.height;
  if (request.theme) spec.dark = *request.theme == channel::PageWindowRequest::Theme::dark;
  spec.center = request.center;
  spec.resizable = request.resizable;
  spec.visible = request.visible;
  spec.parent = request.parent;
  auto created = create_window(spec);
  if (created) find(spec.label)->page_made = true;
  return created;
}

std::size_t GtkRuntime::page_window_count() {
  auto count = on_ui<std::size_t>([this]() -> base::Result<std::size_t> {
    return std::size_t(std::count_if(windows_.begin(), windows_.end(),
                                     [](const auto& entry) { return entry.second->page_made; }));
  });
  return count ? count.value() : 0;
}

std::pair<double, double> GtkRuntime::display_size() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {1280, 1024};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {double(area.width), double(area.height)};
}

GtkWidget* GtkRuntime::on_create(Window& opener, WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string address = uri ? uri : "";
  // Pop-ups show web pages, an empty page their opener fills, or the program's own pages
  // when the program's own page asks.
  auto parsed = base::Url::parse(address);
  bool allowed = address.empty() || address == "about:blank";
  if (parsed) {
    const std::string& scheme = parsed->scheme();
    const char* opener_uri = webkit_web_view_get_uri(opener.view);
    bool opener_local =
        opener_uri && std::string_view(opener_uri).substr(0, channel::kAssetOrigin.size()) ==
                          channel::kAssetOrigin;
    allowed = allowed || scheme == "http" || scheme == "https" ||
              (opener_local && parsed->origin() == channel::kAssetOrigin);
  }
  if (!allowed) return nullptr;
  // A page that opens windows without end gets no more than the bound; its window.open
  // then answers null.
  if (page_window_count() >= channel::kMaxPageWindows) return nullptr;

  const char* name = webkit_navigation_action_get_frame_name(action);
  std::string label;
  if (name && *name && std::string_view(name) != "_blank" && channel::is_valid_window_label(name) &&
      !find(name))
    label = name;
  while (label.empty() || find(label)) label = "popup-" + std::to_string(++popup_count_);

  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.label = label;
  w.runtime = this;
  w.from_link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  w.page_made = true;
  // The engine gives a view for window.open the opener's user-content manager, so its
  // calls arrive at the opener's group: the group learns the new label.
  w.group = opener.group;
  w.group->labels.push_back(label);
  w.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener.view));
  connect_view(w);
  GtkWindow* window = make_toplevel(w);
  gtk_window_set_title(window, config::kDefaultWindowTitle.data());
  gtk_widget_show(GTK_WIDGET(w.view));
  register_window(std::move(owned));
  return GTK_WIDGET(w.view);
}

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
    webkit_web_view_evaluate_javascript(w.view, tell.c_str(), gssize(tell.size()), kBridgeWorld,
                                        nullptr, nullptr, nullptr, nullptr);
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

// ---- Pages that cannot be shown ----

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
  const bool reloadable = url && (url->scheme() == "http" || url->scheme() == "https" ||
                                  url->origin() == channel::kAssetOrigin);
  std::string html =
      page_failure_html(hooks_.page_failure, failure, reloadable ? url->href() : std::string());
  webkit_web_view_load_alternate_html(w.view, html.c_str(),
                                      reloadable ? url->href().c_str() : "about:blank", nullptr);
  w.failure_loading.reset();
  if (reloadable) w.failure_loading = url->href();
}

// ---- The command channel ----

namespace {

// The answer goes back as the reply's message text, never as a JavaScript value. The engine
// reads a reply value with a JavaScript context of its own, which it replaces after a few
// seconds without traffic, whatever context the value belongs to; a value of any other
// context (one of the program's, or the message's once the engine has replaced it) is then
// read without its own context's lock, which corrupts the engine's heap under load. Text
// needs no context at all; the bridge takes it from the promise's rejection.
void send_reply(WebKitScriptMessageReply* reply, bool ok, const nlohmann::json& value) {
  std::string text = json_text(nlohmann::json{{"ok", ok}, {"value", value}});
  webkit_script_message_reply_return_error_message(reply, text.c_str());
  webkit_script_message_reply_unref(reply);
}

// The reply of one message, answered exactly once and always on the UI thread, where the
// engine's objects live: an answer from another thread is posted to the main loop.
Invoke::Reply engine_reply(WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  std::thread::id ui_thread = std::this_thread::get_id();
  return channel::answer_once([reply, ui_thread](bool ok, nlohmann::json value) {
    if (std::this_thread::get_id() == ui_thread) return send_reply(reply, ok, value);
    struct Posted {
      WebKitScriptMessageReply* reply;
      bool ok;
      nlohmann::json value;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* posted = static_cast<Posted*>(data);
          send_reply(posted->reply, posted->ok, posted->value);
          return G_SOURCE_REMOVE;
        },
        new Posted{reply, ok, std::move(value)},
        [](gpointer data) { delete static_cast<Posted*>(data); });
  });
}

}  // namespace

void GtkRuntime::on_channel_message(ViewGroup& group, JSCValue* value,
                                    WebKitScriptMessageReply* message_reply) {
  Invoke::Reply answer = engine_reply(message_reply);
  if (!jsc_value_is_string(value)) return answer(false, "the message is not a text");
  char* text = jsc_value_to_string(value);
  auto call = channel::parse_channel_message(text ? std::string_view(text) : std::string_view());
  g_free(text);
  if (!call) return answer(false, call.message());

  // The sending view: the group's only view, or, in a group that window.open made larger,
  // the view its bridge was told it is in.
  std::string label;
  if (group.labels.size() == 1) {
    label = group.labels.front();
  } else if (call->claimed_view && std::find(group.labels.begin(), group.labels.end(),
                                             *call->claimed_view) != group.labels.end()) {
    label = *call->claimed_view;
  } else {
    return answer(false, "the window that sent the call is not known");
  }
  call->caller.window_label = label;
  call->caller.webview_label = label;
  router_->handle(std::move(call.value()), std::move(answer));
}

gboolean GtkRuntime::on_script_dialog(Window& w, WebKitScriptDialog* dialog) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;  // the engine's own prompt
  MessageDialog message =
      new_message_dialog(get_dialog_state(handle()), webkit_script_dialog_get_message(dialog));
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    message.buttons.kind = MessageDialogButtons::Kind::ok_cancel;
  message.parent = w.label;
  webkit_script_dialog_ref(dialog);
  run_message_dialog(message, w.window, [dialog, type](bool accepted) {
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
      webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

// ---- The program's own origin ----

// Where the asset handler's debug lines go: G_MESSAGES_DEBUG names it to show them.
constexpr const char* kAssetLogDomain = "velmora";

void GtkRuntime::on_scheme_request(WebKitURISchemeRequest* request) {
  auto url = base::Url::parse(webkit_uri_scheme_request_get_uri(request));
  if (!url || url->hostname() != "localhost" || !context_.asset_bundle) {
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

// ---- Runtime operations ----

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
  return with_window<void>(label, [](Window& w) -> base::Result<void> {
    // Presenting maps and restores a window: a hidden or minimised one stays as it is, and
    // only showing and restoring it, asked for on their own, bring it back.
    if (gtk_widget_get_visible(GTK_WIDGET(w.window)) && !w.minimized) present(w.window);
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
  auto run = [script = std::move(script)](Window& w) {
    webkit_web_view_evaluate_javascript(w.view, script.data(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  };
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

void GtkRuntime::add_window_event_listener(std::string_view label, WindowEventHandler handler) {
  (void)with_window<void>(label, [handler = std::move(handler)](Window& w) -> base::Result<void> {
    w.listeners.push_back(handler);
    return base::ok();
  });
}

void GtkRuntime::spawn_async_task(std::function<void()> task) { workers_->push(std::move(task)); }

void GtkRuntime::post_to_ui(std::function<void()> task) {
  // An idle source is always queued, also from the UI thread itself, and sources of one
  // priority run in the order they were added.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkRuntime::exit_app(int code) {
  clean_up_before_exit();
  exit_requested_ = true;
  exit_code_ = code;
  if (on_ui_thread()) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return;
  }
  post_to_ui([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void GtkRuntime::restart_app() {
  clean_up_before_exit();
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv("/proc/self/exe", argv.data());
  exit_process(1);
}

void GtkRuntime::add_clean_up(std::function<void()> step) {
  std::lock_guard lock(clean_up_mutex_);
  clean_ups_.push_back(std::move(step));
}

void GtkRuntime::clean_up_before_exit() {
  if (cleaned_up_.exchange(true)) return;
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(clean_up_mutex_);
    steps.swap(clean_ups_);
  }
  for (auto& step : steps) step();
  // Nobody waits for a dialog that the ending loop will never answer.
  std::lock_guard lock(dialogs_mutex_);
  for (auto& promise : waiting_dialogs_) promise->set_value(false);
  waiting_dialogs_.clear();
}

bool GtkRuntime::show_dialog_and_wait(const MessageDialog& dialog) {
  // Waiting on the UI thread would stop the loop that shows the dialog.
  if (on_ui_thread() || loop_ended_ || cleaned_up_) return false;
  auto promise = std::make_shared<std::promise<bool>>();
  auto future = promise->get_future();
  {
    std::lock_guard lock(dialogs_mutex_);
    waiting_dialogs_.insert(promise);
  }
  auto settle = [this, promise](bool answer) {
    std::lock_guard lock(dialogs_mutex_);
    if (waiting_dialogs_.erase(promise)) promise->set_value(answer);
  };
  post_to_ui([this, dialog, settle] {
    GtkWindow* parent = nullptr;
    if (dialog.parent)
      if (Window* w = find(*dialog.parent)) parent = w->window;
    run_message_dialog(dialog, parent, settle);
  });
  while (future.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout) {
    if (loop_ended_) settle(false);
  }
  return future.get();
}

base::Result<void> GtkRuntime::build_tray(TrayBuilder builder) {
  AppHandle app = handle();
  return on_ui<void>([app, builder = std::move(builder)]() mutable {
    return build_status_icon(app, std::move(builder));
  });
}

base::Result<void> GtkRuntime::register_global_shortcuts(std::vector<HotKey> keys,
                                                         ShortcutHandler handler) {
  AppHandle app = handle();
  return on_ui<void>([app, keys = std::move(keys), handler = std::move(handler)]() mutable {
    return grab_global_shortcuts(app, std::move(keys), std::move(handler));
  });
}

base::Result<void> GtkRuntime::spawn_process(const ProcessCommand& command) {
  std::vector<std::string> args;
  args.push_back(command.program);
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts in a session of its own, with no signal blocked or ignored that this
  // process blocks or ignores, so it outlives the program as an ordinary process.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, command.program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) return base::make_error("cannot start `" + command.program + "`: " + g_strerror(rc));
  // The main loop reaps the child when it ends, so that no zombie stays behind.
  g_child_watch_add(
      pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return base::ok();
}

}  // namespace shell::gtk
