// The test desktop: a private bus daemon, a watcher, and a host's calls awaited on the main loop.
#include "fake_desktop.h"

#include <gtest/gtest.h>

#include "tests/support/wait.h"

namespace shell::tray::testing {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

constexpr const char* kWatcherXml = R"xml(<node>
<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface>
</node>)xml";

GDBusInterfaceInfo* watcher_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  return node->interfaces[0];
}

}  // namespace

PrivateBus::PrivateBus() {
  daemon_ = std::make_unique<test_support::Process>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
  // The daemon may warn first (about its file limit in a container); its address is the line
  // that names a transport.
  while (auto line = daemon_->next_line(kBound)) {
    if (line->find(':') != std::string::npos && line->find('=') != std::string::npos) {
      address_ = *line;
      break;
    }
  }
  if (address_.empty()) ADD_FAILURE() << "no bus daemon: " << daemon_->output();
}

GDBusConnection* connect_to(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    ADD_FAILURE() << "cannot connect to the bus: " << error->message;
    g_error_free(error);
  }
  return bus;
}

std::string printed(GVariant* value) {
  gchar* text = g_variant_print(value, FALSE);
  std::string out = text;
  g_free(text);
  return out;
}

Reply call(GDBusConnection* bus, const std::string& destination, const std::string& path,
           const std::string& interface, const std::string& method, GVariant* args) {
  struct Pending {
    bool done = false;
    Reply reply;
  } pending;
  g_dbus_connection_call(
      bus, destination.c_str(), path.c_str(), interface.c_str(), method.c_str(), args, nullptr,
      G_DBUS_CALL_FLAGS_NONE, int(kBound.count()), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        p->reply.value.reset(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        if (error != nullptr) {
          p->reply.error = error->message;
          g_error_free(error);
        }
        p->done = true;
      },
      &pending);
  EXPECT_TRUE(test_support::loop_until([&] { return pending.done; }, kBound + 5s)) << method;
  return std::move(pending.reply);
}

Variant property(GDBusConnection* bus, const std::string& destination, const std::string& path,
                 const std::string& interface, const std::string& name) {
  Reply reply = call(bus, destination, path, "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", interface.c_str(), name.c_str()));
  if (!reply.ok()) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply.value.get(), "(v)", &value);
  return Variant(value);
}

FakeWatcher::FakeWatcher(const std::string& bus_address, bool host, bool refuse)
    : bus_(connect_to(bus_address)), host_(host), refuse_(refuse) {
  if (bus_ == nullptr) return;
  static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  registration_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", watcher_info(),
                                                    &vtable, this, nullptr, nullptr);
  GVariant* owned = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kWatcher, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, int(kBound.count()),
      nullptr, nullptr);
  EXPECT_NE(owned, nullptr) << "the watcher's name";
  if (owned != nullptr) g_variant_unref(owned);
}

FakeWatcher::~FakeWatcher() {
  if (bus_ == nullptr) return;
  g_dbus_connection_unregister_object(bus_, registration_);
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

void FakeWatcher::set_host(bool host) {
  host_ = host;
  g_dbus_connection_emit_signal(
      bus_, nullptr, "/StatusNotifierWatcher", kWatcher,
      host ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr, nullptr);
}

void FakeWatcher::on_call(GDBusConnection* bus, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* args, GDBusMethodInvocation* call,
                          gpointer data) {
  auto* self = static_cast<FakeWatcher*>(data);
  const gchar* service = nullptr;
  g_variant_get(args, "(&s)", &service);
  if (std::string_view(method) == "RegisterStatusNotifierItem") {
    ++self->attempts_;
    if (self->refuse_) {
      g_dbus_method_invocation_return_dbus_error(call, "org.kde.StatusNotifierWatcher.Refused",
                                                 "no items here");
      return;
    }
    self->items_.emplace_back(service);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", kWatcher,
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", service),
                                  nullptr);
  }
  g_dbus_method_invocation_return_value(call, nullptr);
}

GVariant* FakeWatcher::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* name, GError**, gpointer data) {
  auto* self = static_cast<FakeWatcher*>(data);
  const std::string_view property = name;
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(self->host_);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& item : self->items_) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

SignalLog::SignalLog(GDBusConnection* bus, const std::string& sender, const std::string& interface)
    : bus_(bus) {
  id_ = g_dbus_connection_signal_subscribe(
      bus, sender.c_str(), interface.c_str(), nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
         GVariant* args, gpointer data) {
        static_cast<SignalLog*>(data)->signals_.push_back(
            Signal{name, Variant(g_variant_ref(args))});
      },
      this, nullptr);
  // The bus handles one connection's messages in order: once it has answered, it has taken the
  // subscription too, and no signal emitted after this can be missed.
  GVariant* id = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, int(kBound.count()), nullptr, nullptr);
  if (id != nullptr) g_variant_unref(id);
}

SignalLog::~SignalLog() { g_dbus_connection_signal_unsubscribe(bus_, id_); }

}  // namespace shell::tray::testing
