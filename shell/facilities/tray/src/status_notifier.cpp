// The StatusNotifierItem on the bus: its name and objects, its registration with each watcher
// that comes, and the host's calls turned into the tray's events.
#include "shell/facilities/tray/status_notifier.h"

#include <unistd.h>

#include <atomic>

#include "dbus_menu.h"
#include "shell/facilities/tray/sni_pixmaps.h"

namespace shell::tray {
namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr int kCallTimeoutMs = 5000;

// Written from the interface description that hosts implement (KDE's, as Debian's
// appindicator extension ships it), with the tooltip that KDE's has.
constexpr const char* kIntrospection = R"xml(<node>
<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <method name="ContextMenu">
    <arg name="x" type="i" direction="in"/>
    <arg name="y" type="i" direction="in"/>
  </method>
  <method name="Activate">
    <arg name="x" type="i" direction="in"/>
    <arg name="y" type="i" direction="in"/>
  </method>
  <method name="SecondaryActivate">
    <arg name="x" type="i" direction="in"/>
    <arg name="y" type="i" direction="in"/>
  </method>
  <method name="Scroll">
    <arg name="delta" type="i" direction="in"/>
    <arg name="orientation" type="s" direction="in"/>
  </method>
  <method name="ProvideXdgActivationToken">
    <arg name="token" type="s" direction="in"/>
  </method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus">
    <arg name="status" type="s"/>
  </signal>
</interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

GVariant* pixmaps_of(const std::optional<RgbaIcon>& icon) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  if (icon)
    for (const SniPixmap& p : sni_pixmaps(*icon))
      g_variant_builder_add(
          &b, "(ii@ay)", p.width, p.height,
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1));
  return g_variant_ref_sink(g_variant_builder_end(&b));
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

bool cancelled(GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

class Item final : public StatusNotifierItem {
 public:
  Item(GDBusConnection* bus, ItemSpec spec, ItemHandlers handlers)
      : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
        spec_(std::move(spec)),
        handlers_(std::move(handlers)),
        pixmaps_(pixmaps_of(spec_.icon)) {}

  ~Item() override {
    g_cancellable_cancel(watcher_calls_);
    g_object_unref(watcher_calls_);
    unsubscribe();
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
    menu_.reset();
    if (!bus_name_.empty())
      g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "ReleaseName",
                             g_variant_new("(s)", bus_name_.c_str()), nullptr,
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_variant_unref(pixmaps_);
    g_object_unref(bus_);
  }

  base::Result<void> start() {
    if (spec_.menu) {
      menu_ = std::make_unique<DbusMenu>(
          *spec_.menu, DbusMenu::Callbacks{[this] { icon_event(kRight, kDown, 0, 0); },
                                           [this](const MenuItem& item, bool mark_flipped) {
                                             if (mark_flipped && handlers_.check_changed)
                                               handlers_.check_changed(item.id, item.checked);
                                             if (handlers_.menu_event)
                                               handlers_.menu_event(MenuEvent{item.id});
                                           }});
      if (auto exported = menu_->export_on(bus_, kMenuPath); !exported) return exported;
    }
    static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
    GError* error = nullptr;
    registration_ = g_dbus_connection_register_object(bus_, kItemPath, interface_info(), &vtable,
                                                      this, nullptr, &error);
    if (registration_ == 0) return failure("cannot export the tray item", error);

    static std::atomic<int> made{0};
    std::string name =
        "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 4u /* DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) return failure("cannot name the tray item", error);
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != 1 /* PRIMARY_OWNER */)
      return base::make_error("the bus name " + name + " is taken");
    bus_name_ = std::move(name);

    watch_ =
        g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, on_watcher_vanished, this, nullptr);
    return base::ok();
  }

  const std::string& bus_name() const override { return bus_name_; }
  bool shown() const override { return shown_.value_or(false); }
  void set_checked(std::string_view id, bool checked) override {
    if (menu_) menu_->set_checked(id, checked);
  }

 private:
  static constexpr auto kLeft = TrayIconEvent::Button::Left;
  static constexpr auto kMiddle = TrayIconEvent::Button::Middle;
  static constexpr auto kRight = TrayIconEvent::Button::Right;
  static constexpr auto kUp = TrayIconEvent::ButtonState::Up;
  static constexpr auto kDown = TrayIconEvent::ButtonState::Down;

  static base::Error failure(const std::string& what, GError* error) {
    std::string message = what + ": " + error->message;
    g_error_free(error);
    return base::make_error(std::move(message));
  }

  void icon_event(TrayIconEvent::Button button, TrayIconEvent::ButtonState state, int x, int y) {
    if (!handlers_.icon_event) return;
    TrayIconEvent event;
    event.kind = TrayIconEvent::Kind::Click;
    event.id = spec_.icon_id;
    event.button = button;
    event.button_state = state;
    event.position = TrayPosition{double(x), double(y)};
    handlers_.icon_event(event);
  }

  void set_shown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    if (handlers_.shown) handlers_.shown(shown);
  }
  void update_shown() { set_shown(registered_ && host_); }

  // ---- The host's calls ----

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* args, GDBusMethodInvocation* call,
                      gpointer data) {
    auto* self = static_cast<Item*>(data);
    const std::string_view name = method;
    int32_t x = 0, y = 0;
    if (name == "ProvideXdgActivationToken") {
      const gchar* token = nullptr;
      g_variant_get(args, "(&s)", &token);
      std::string copy = token;
      g_dbus_method_invocation_return_value(call, nullptr);
      if (self->handlers_.activation_token && !copy.empty())
        self->handlers_.activation_token(std::move(copy));
      return;
    }
    if (name == "Scroll") {
      // The notification area of the program reports no wheel.
      g_dbus_method_invocation_return_value(call, nullptr);
      return;
    }
    g_variant_get(args, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(call, nullptr);
    // Hosts call Activate when the left button comes up (a double click is two of them), and
    // SecondaryActivate for the middle button; ContextMenu comes from hosts that leave the menu
    // to the item (swaybar), on the right press.
    if (name == "Activate") self->icon_event(kLeft, kUp, x, y);
    if (name == "SecondaryActivate") self->icon_event(kMiddle, kUp, x, y);
    if (name == "ContextMenu") self->icon_event(kRight, kDown, x, y);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<Item*>(data);
    const ItemSpec& spec = self->spec_;
    const std::string_view property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(spec.item_id.c_str());
    if (property == "Title") return g_variant_new_string(spec.title.c_str());
    if (property == "Status") return g_variant_new_string("Active");
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "Menu") return g_variant_new_object_path(spec.menu ? kMenuPath : "/");
    if (property == "ItemIsMenu") return g_variant_new_boolean(spec.item_is_menu);
    if (property == "IconPixmap") return g_variant_ref(self->pixmaps_);
    if (property == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), spec.title.c_str(), "");
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
    // The names: the icon comes as pixmaps only, since hosts prefer a name to them.
    return g_variant_new_string("");
  }

  // ---- The watcher ----

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<Item*>(data);
    self->forget_watcher();
    self->subscribe();
    g_dbus_connection_call(
        self->bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", self->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, self->watcher_calls_, on_registered, self);
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<Item*>(data);
    self->forget_watcher();
    self->update_shown();
  }

  // Drops what was known of an earlier watcher, and its answers still on their way.
  void forget_watcher() {
    g_cancellable_cancel(watcher_calls_);
    g_object_unref(watcher_calls_);
    watcher_calls_ = g_cancellable_new();
    unsubscribe();
    registered_ = host_ = false;
  }

  static void on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply == nullptr) {
      // A watcher that refuses the item leaves it unshown until another watcher comes.
      if (!cancelled(error)) static_cast<Item*>(data)->update_shown();
      g_error_free(error);
      return;
    }
    g_variant_unref(reply);
    auto* self = static_cast<Item*>(data);
    self->registered_ = true;
    self->ask_for_host();
  }

  void ask_for_host() {
    g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties",
                           "Get",
                           g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                           watcher_calls_, on_host_answer, this);
  }

  static void on_host_answer(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply == nullptr && cancelled(error)) {
      g_error_free(error);
      return;
    }
    auto* self = static_cast<Item*>(data);
    // A watcher without the property is taken to have its host, as the older ones do.
    bool host = true;
    if (reply != nullptr) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) host = g_variant_get_boolean(value);
      g_variant_unref(value);
      g_variant_unref(reply);
    } else {
      g_error_free(error);
    }
    self->host_ = host;
    self->update_shown();
  }

  // A host that comes or goes while the watcher stays.
  void subscribe() {
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      host_signals_.push_back(g_dbus_connection_signal_subscribe(
          bus_, kWatcherName, kWatcherName, signal, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          on_host_changed, this, nullptr));
  }
  void unsubscribe() {
    for (guint id : host_signals_) g_dbus_connection_signal_unsubscribe(bus_, id);
    host_signals_.clear();
  }
  static void on_host_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant*, gpointer data) {
    auto* self = static_cast<Item*>(data);
    if (self->registered_) self->ask_for_host();
  }

  GDBusConnection* bus_;
  ItemSpec spec_;
  ItemHandlers handlers_;
  GVariant* pixmaps_;
  std::unique_ptr<DbusMenu> menu_;
  std::string bus_name_;
  guint registration_ = 0;
  guint watch_ = 0;
  std::vector<guint> host_signals_;
  GCancellable* watcher_calls_ = g_cancellable_new();
  bool registered_ = false;
  bool host_ = false;
  // Unknown until the first word of the bus on the watcher.
  std::optional<bool> shown_;
};

}  // namespace

base::Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    GDBusConnection* bus, ItemSpec spec, ItemHandlers handlers) {
  auto item = std::make_unique<Item>(bus, std::move(spec), std::move(handlers));
  if (auto started = item->start(); !started) return started.error();
  return std::unique_ptr<StatusNotifierItem>(std::move(item));
}

}  // namespace shell::tray
