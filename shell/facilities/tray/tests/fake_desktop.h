// A desktop's side of the tray protocol for tests: a private session bus, a watcher that takes
// items, and the calls that a host makes on an item, each awaited while the main loop runs.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "shell/glib/owned.h"
#include "tests/support/process.h"

namespace shell::tray::testing {

using namespace std::chrono_literals;

// How long a wait for the bus may take: generous, so that only a fault runs into it.
inline constexpr std::chrono::milliseconds kBound = 20s;

using Variant = glib::Owned<GVariant, g_variant_unref>;

// A new connection to the bus at `address`; the caller owns it.
GDBusConnection* connect_to(const std::string& address);

// A bus daemon of its own, ended with the value.
class PrivateBus {
 public:
  PrivateBus();
  const std::string& address() const { return address_; }
  GDBusConnection* connect() const { return connect_to(address_); }

 private:
  std::unique_ptr<test_support::Process> daemon_;
  std::string address_;
};

// A value in GVariant's text form.
std::string printed(GVariant* value);

// A call's reply, or the error's text.
struct Reply {
  Variant value;
  std::string error;
  bool ok() const { return value != nullptr; }
};
// Calls a method and runs the default main context until the answer comes.
Reply call(GDBusConnection* bus, const std::string& destination, const std::string& path,
           const std::string& interface, const std::string& method, GVariant* args);
// A property's value, read as hosts read it; null when it cannot be read.
Variant property(GDBusConnection* bus, const std::string& destination, const std::string& path,
                 const std::string& interface, const std::string& name);

// org.kde.StatusNotifierWatcher on a connection of its own: it takes every item and reports a
// host as told. Destroying it closes the connection, so its name leaves the bus.
class FakeWatcher {
 public:
  FakeWatcher(const std::string& bus_address, bool host = true, bool refuse = false);
  FakeWatcher(const PrivateBus& bus, bool host = true, bool refuse = false)
      : FakeWatcher(bus.address(), host, refuse) {}
  ~FakeWatcher();
  FakeWatcher(const FakeWatcher&) = delete;
  FakeWatcher& operator=(const FakeWatcher&) = delete;

  // The services that registered, in order, and the number of tries, refused ones included.
  const std::vector<std::string>& items() const { return items_; }
  int attempts() const { return attempts_; }
  // A host registers or leaves, with the watcher's signal.
  void set_host(bool host);

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, GDBusMethodInvocation*, gpointer);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GError**, gpointer);

  GDBusConnection* bus_;
  guint registration_ = 0;
  bool host_;
  bool refuse_;
  std::vector<std::string> items_;
  int attempts_ = 0;
};

// The signals that an object emits, as a host on another connection receives them.
class SignalLog {
 public:
  SignalLog(GDBusConnection* bus, const std::string& sender, const std::string& interface);
  ~SignalLog();
  struct Signal {
    std::string name;
    Variant args;
  };
  const std::vector<Signal>& signals() const { return signals_; }

 private:
  GDBusConnection* bus_;
  guint id_;
  std::vector<Signal> signals_;
};

}  // namespace shell::tray::testing
