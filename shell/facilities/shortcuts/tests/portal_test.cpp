// The portal's global shortcuts against a portal that the test plays on a private session
// bus: what the program asks for, what it makes of each answer, and the presses it hands on.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/facilities/shortcuts/router.h"
#include "shell/headless/headless_runtime.h"
#include "tests/support/wait.h"

namespace shell::shortcuts {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 20s;

constexpr HotKey kF11 = make_hot_key(0, keys::kF11);
constexpr HotKey kEscape = make_hot_key(0, keys::kEscape);
constexpr HotKey kAltRight = make_hot_key(modifiers::kAlt, keys::kArrowRight);
const std::vector<HotKey> kProgramKeys = {kF11, kEscape, kAltRight};

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
    </method>
  </interface>
</node>)xml";

// How the played portal answers. Response codes: 0 granted, 1 the user declined, 2 other.
struct Script {
  bool has_interface = true;
  bool has_registry = false;
  uint32_t create_code = 0;
  uint32_t bind_code = 0;
  // The ids BindShortcuts answers with, and those ListShortcuts answers with.
  std::vector<std::string> bound = {"f11", "escape", "alt-right"};
  std::vector<std::string> listed;
};

// A portal on a connection of its own, as another process on the bus would be.
class FakePortal {
 public:
  FakePortal(const std::string& address, Script script) : script_(std::move(script)) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(bus_, nullptr) << (error ? error->message : "");
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &FakePortal::method, &FakePortal::property, nullptr, {}};
    for (int i = 0; i < 2; ++i) {
      if (i == 0 && !script_.has_interface) continue;
      if (i == 1 && !script_.has_registry) continue;
      g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                        node_->interfaces[i], &vtable, this, nullptr, nullptr);
    }
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(owned, nullptr);
    if (owned) g_variant_unref(owned);
  }
  ~FakePortal() {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_dbus_node_info_unref(node_);
  }

  void emit(const char* signal, const std::string& id,
            std::optional<std::string> token = std::nullopt) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    if (token)
      g_variant_builder_add(&options, "{sv}", "activation_token",
                            g_variant_new_string(token->c_str()));
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts",
        signal, g_variant_new("(osta{sv})", session_.c_str(), id.c_str(), guint64(0), &options),
        nullptr);
  }

  // The calls made, by method, with their parameters as GVariant prints them.
  std::vector<std::string> calls;
  std::string session_;

 private:
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GError**, gpointer) {
    return g_variant_new_uint32(1);
  }

  static void method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* name, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    gchar* printed = g_variant_print(parameters, FALSE);
    self->calls.push_back(std::string(name) + " " + printed);
    g_free(printed);
    const std::string method = name;
    if (method == "Register") return g_dbus_method_invocation_return_value(invocation, nullptr);

    GVariant* options = g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1);
    const char* token = "none";
    g_variant_lookup(options, "handle_token", "&s", &token);
    std::string unique = sender + 1;
    for (char& c : unique)
      if (c == '.') c = '_';
    const std::string request = "/org/freedesktop/portal/desktop/request/" + unique + "/" + token;
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    uint32_t code = 0;
    if (method == "CreateSession") {
      code = self->script_.create_code;
      self->session_ = "/org/freedesktop/portal/desktop/session/" + unique + "/velmora";
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string(self->session_.c_str()));
    } else {
      code = method == "BindShortcuts" ? self->script_.bind_code : 0;
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
      for (const std::string& id :
           method == "BindShortcuts" ? self->script_.bound : self->script_.listed)
        g_variant_builder_add(&list, "(s@a{sv})", id.c_str(),
                              g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
      g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&list));
    }
    g_dbus_connection_emit_signal(self->bus_, sender, request.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", code, &results), nullptr);
  }

  Script script_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
};

struct Delivered {
  HotKey key;
  HotKeyState state;
  friend bool operator==(const Delivered&, const Delivered&) = default;
};

class PortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_daemon_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_daemon_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_daemon_);
    g_object_unref(bus_daemon_);
  }

  void start(Script script) {
    portal_ = std::make_unique<FakePortal>(g_test_dbus_get_bus_address(bus_daemon_), script);
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_daemon_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(bus_, nullptr) << (error ? error->message : "");
    router_ = std::make_unique<ShortcutRouter>(
        bus_, "cn.velmora.www", [this](const std::string& text) { notices_.push_back(text); });
    ASSERT_TRUE(router_
                    ->add(runtime_->handle(), kProgramKeys,
                          [this](const AppHandle&, const HotKey& key, uint32_t, HotKeyState state) {
                            delivered_.push_back({key, state});
                          })
                    .ok());
  }

  void TearDown() override {
    router_.reset();
    portal_.reset();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    runtime_->release_handlers();
  }

  bool calls_include(const std::string& part) {
    for (const std::string& call : portal_->calls)
      if (call.find(part) != std::string::npos) return true;
    return false;
  }

  static GTestDBus* bus_daemon_;
  std::shared_ptr<headless::HeadlessRuntime> runtime_ = headless::HeadlessRuntime::create();
  std::unique_ptr<FakePortal> portal_;
  GDBusConnection* bus_ = nullptr;
  std::unique_ptr<ShortcutRouter> router_;
  std::vector<std::string> notices_;
  std::vector<Delivered> delivered_;
};
GTestDBus* PortalTest::bus_daemon_ = nullptr;

// KDE Plasma 5.27: the shortcuts come with the session's creation, and the session's list has
// them; its BindShortcuts would only open System Settings, so it is not asked.
TEST_F(PortalTest, ShortcutsTheDesktopHoldsActSystemWideOncePerHold) {
  Script kde;
  kde.bound = {};
  kde.listed = {"f11", "escape", "alt-right"};
  start(kde);
  // Until the desktop has answered, the keys act in the windows.
  EXPECT_EQ(router_->in_window(), kProgramKeys);
  ASSERT_TRUE(test_support::loop_until([&] { return router_->in_window().empty(); }, kBound))
      << ::testing::PrintToString(portal_->calls);
  EXPECT_TRUE(notices_.empty()) << notices_[0];
  ASSERT_EQ(portal_->calls.size(), 2u) << ::testing::PrintToString(portal_->calls);
  EXPECT_NE(portal_->calls[0].find("CreateSession"), std::string::npos);
  for (const char* part :
       {"'session_handle_token': <'cn_velmora_www'>",
        "('f11', {'description': <'F11'>, 'preferred_trigger': <'F11'>})",
        "('escape', {'description': <'Escape'>, 'preferred_trigger': <'Escape'>})",
        "('alt-right', {'description': <'Alt+Right'>, 'preferred_trigger': <'ALT+Right'>})"})
    EXPECT_NE(portal_->calls[0].find(part), std::string::npos) << portal_->calls[0];
  EXPECT_NE(portal_->calls[1].find("ListShortcuts"), std::string::npos);

  // A held key repeats Activated until its one Deactivated.
  for (int i = 0; i < 3; ++i) portal_->emit("Activated", "f11", i == 0 ? "token-1" : "token-2");
  portal_->emit("Deactivated", "f11");
  portal_->emit("Deactivated", "f11");
  portal_->emit("Activated", "alt-right");
  portal_->emit("Activated", "unknown");
  using S = HotKeyState;
  const std::vector<Delivered> expected = {
      {kF11, S::Pressed}, {kF11, S::Released}, {kAltRight, S::Pressed}};
  ASSERT_TRUE(test_support::loop_until([&] { return delivered_.size() >= 3; }, kBound));
  EXPECT_EQ(delivered_, expected);
  // The press's token is the desktop's permission to bring the main window forward.
  const auto log = runtime_->log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "use_activation_token token-1"), 1)
      << ::testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), "use_activation_token token-2"), 0);
}

// A portal as its description goes: a new session lists nothing, and BindShortcuts binds.
TEST_F(PortalTest, AProgramOutsideASandboxRegistersWithTheHostRegistryFirst) {
  Script script;
  script.has_registry = true;
  script.listed = {"f11"};
  start(script);
  ASSERT_TRUE(test_support::loop_until([&] { return router_->in_window().empty(); }, kBound));
  ASSERT_EQ(portal_->calls.size(), 4u) << ::testing::PrintToString(portal_->calls);
  EXPECT_EQ(portal_->calls[0], "Register ('cn.velmora.www', {})");
  EXPECT_NE(portal_->calls[1].find("CreateSession"), std::string::npos);
  EXPECT_NE(portal_->calls[2].find("ListShortcuts"), std::string::npos);
  EXPECT_NE(portal_->calls[3].find("BindShortcuts"), std::string::npos);
  EXPECT_NE(portal_->calls[3].find("'preferred_trigger': <'ALT+Right'>"), std::string::npos);
}

TEST_F(PortalTest, WhatTheDesktopDoesNotHoldActsInTheWindowsAndItSaysSoOnce) {
  struct Case {
    const char* name;
    Script script;
    std::vector<HotKey> in_window;
    const char* reason;
  };
  Script none, declined, bind_failed, nothing, part;
  none.has_interface = false;
  declined.create_code = 1;
  bind_failed.bind_code = 2;
  nothing.bound = {};
  part.bound = {"f11", "escape"};
  for (const Case& c : std::vector<Case>{
           {"GNOME 43: no such interface", none, kProgramKeys, "has no global shortcuts"},
           {"the user declines", declined, kProgramKeys, "the user declined them"},
           {"the desktop ends the request", bind_failed, kProgramKeys, "the desktop declined"},
           {"nothing granted", nothing, kProgramKeys, "granted none of them"},
           {"a part granted", part, {kAltRight}, "did not grant them): Alt+Right act"},
       }) {
    SCOPED_TRACE(c.name);
    start(c.script);
    ASSERT_TRUE(test_support::loop_until([&] { return !notices_.empty(); }, kBound));
    EXPECT_EQ(router_->in_window(), c.in_window);
    EXPECT_NE(notices_[0].find("This desktop offers no system-wide shortcuts"), std::string::npos);
    EXPECT_NE(notices_[0].find(c.reason), std::string::npos) << notices_[0];
    // Keys pressed in a window still act.
    router_->window_press(c.in_window.back());
    router_->window_release(c.in_window.back().key);
    EXPECT_EQ(delivered_.size(), 2u);
    EXPECT_EQ(notices_.size(), 1u);
    TearDown();
    bus_ = nullptr;
    notices_.clear();
    delivered_.clear();
    runtime_ = headless::HeadlessRuntime::create();
  }
}

}  // namespace
}  // namespace shell::shortcuts
