// The GTK runtime's windows: a toplevel with its web view and scripts for each label, made
// for the configuration, for a page's request or for the engine's window.open, and their end.
#include <algorithm>

#include "bridge_script.h"
#include "window.h"

namespace shell::gtk {

namespace {

// The toolkit's settings take the dark preference from their default when they are made, and
// read their style sheet once, for that; changed on settings that exist, the preference makes
// them read the whole sheet again.
void prefer_dark_theme() {
  static constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
  auto* settings_class = static_cast<GObjectClass*>(g_type_class_ref(GTK_TYPE_SETTINGS));
  G_PARAM_SPEC_BOOLEAN(g_object_class_find_property(settings_class, kPreferDark))->default_value =
      TRUE;
  g_type_class_unref(settings_class);
  // Settings made before, or a settings file of the user's, may still say otherwise.
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  g_object_get(settings, kPreferDark, &dark, nullptr);
  if (!dark) g_object_set(settings, kPreferDark, TRUE, nullptr);
}

}  // namespace

void GtkRuntime::apply_icon(GtkWindow* window) {
  if (default_icon_) gtk_window_set_icon(window, default_icon_);
}

WebKitWebView* GtkRuntime::make_view(Window& window, Window* related) {
  // A related view shares its opener's web process and its script manager, with the bridge
  // and the page scripts in it: the bridge names the view of every call, so views that share
  // a manager are told apart all the same, and the window costs no scripts of its own.
  if (related) {
    window.group = related->group;
    window.group->labels.push_back(window.label);
    return WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view, "user-content-manager",
                     webkit_web_view_get_user_content_manager(related->view), nullptr));
  }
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
  connect_channel(ucm, *group);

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

GtkWindow* GtkRuntime::make_toplevel(Window& w) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w.window = window;
  watch_page_hangs(w);
  gtk_container_add(GTK_CONTAINER(window), w.overlay);
  apply_icon(window);
  connect_toplevel(w);
  return window;
}

base::Result<void> GtkRuntime::create_window(const WindowSpec& spec) {
  return create_window(spec, false);
}

base::Result<void> GtkRuntime::create_window(const WindowSpec& spec, bool page_made) {
  if (!on_ui_thread()) return base::make_error("windows are created on the UI thread");
  if (!web_context_) return base::make_error(engine_unusable_);
  auto fits = channel::check_new_window(spec.label, spec.parent,
                                        [this](std::string_view open) { return find(open); });
  if (!fits) return fits;
  GtkWindow* parent = spec.parent ? find(*spec.parent)->window : nullptr;

  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.label = spec.label;
  w.runtime = this;
  w.maximizable = spec.maximizable;
  w.page_made = page_made;
  const auto& configured = context_.config.windowList;
  w.kind = std::any_of(configured.begin(), configured.end(),
                       [&](const auto& settings) { return settings.label == spec.label; })
               ? WindowKind::configured
               : WindowKind::page_window;
  // Creating the first view reads the toolkit's whole style sheet: the dark preference is set
  // before, since setting it later takes a second reading.
  if (spec.dark && *spec.dark) prefer_dark_theme();
  // A window that shares another's web process costs a few MiB instead of a whole process;
  // a crash of that process then ends the pages of both, and each loads its page again.
  std::vector<web_engine::OpenView> open;
  for (const auto& [label, other] : windows_)
    open.push_back({label, other->process_kind, !other->hang.hung()});
  auto process = web_engine::choose_web_process({spec.web_process_of, page_made}, open);
  w.process_kind = process.kind;
  w.view = make_view(w, process.share_with ? find(*process.share_with) : nullptr);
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
  if (!spec.focus) gtk_window_set_focus_on_map(window, FALSE);

  std::string label = spec.label;
  register_window(std::move(owned));

  // The page is asked for before the window is styled, laid out and mapped, so that its web
  // process starts meanwhile.
  webkit_web_view_load_uri(w.view, spec.url.c_str());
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
  // A window that shared the closed one's web process is left hung when that page spun: each
  // window left checks that its process answers.
  for (auto& [other, left] : windows_) check_answer(*left, false);
  // The last window gone ends the application, as closing it would.
  if (windows_.empty() && !exit_requested_) exit_app(0);
}

base::Result<void> GtkRuntime::create_page_window(const channel::PageWindowRequest& request) {
  if (auto room = channel::check_page_window_room(page_window_count()); !room) return room;
  return create_window(channel::window_spec_of(request), true);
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
  const char* opener_uri = webkit_web_view_get_uri(opener.view);
  const char* name = webkit_navigation_action_get_frame_name(action);
  // A refused pop-up, or one past the bound of a page's windows, makes the page's window.open
  // answer null.
  auto plan = channel::plan_popup(
      uri ? uri : "", opener_uri ? opener_uri : "", name ? name : "", page_window_count(),
      [this](std::string_view open) { return find(open); }, popup_count_);
  if (!plan) return nullptr;
  const std::string& label = plan->label;

  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.label = label;
  w.runtime = this;
  w.from_link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  w.page_made = true;
  w.process_kind = opener.process_kind;
  // The engine runs a view made for window.open with its opener's script manager whatever
  // the view is given, so the two share one.
  w.view = make_view(w, &opener);
  connect_view(w);
  GtkWindow* window = make_toplevel(w);
  gtk_window_set_title(window, plan->title.c_str());
  gtk_widget_show(GTK_WIDGET(w.view));
  register_window(std::move(owned));
  return GTK_WIDGET(w.view);
}

}  // namespace shell::gtk
