// The tray icon as a StatusNotifierItem (org.kde.StatusNotifierItem) with its menu as a D-Bus
// menu (com.canonical.dbusmenu), on GDBus: exported on a session bus, registered with every
// org.kde.StatusNotifierWatcher that comes onto it, and translating what a host calls into the
// tray's events.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/context.h"
#include "shell/tray.h"

namespace shell::tray {

inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/MenuBar";
inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

struct ItemSpec {
  // The item's Id, by which hosts remember it (the application identifier).
  std::string item_id;
  // The id that the icon's events carry.
  std::string icon_id;
  // The item's title and tooltip.
  std::string title;
  std::optional<RgbaIcon> icon;
  // Without a menu the item says it has none.
  std::optional<Menu> menu;
  // Whether a host opens the menu on a left click (the item is only a menu).
  bool item_is_menu = false;
};

// Each is called on the thread whose main context was the default one when the item was made,
// while that context runs; an empty handler is skipped.
struct ItemHandlers {
  std::function<void(const TrayIconEvent&)> icon_event;
  std::function<void(const MenuEvent&)> menu_event;
  // The host's permission to bring a window forward, handed over before the click it is for.
  std::function<void(std::string token)> activation_token;
  // A check item's mark, flipped by a click in the host's menu, before its menu event.
  std::function<void(const std::string& id, bool checked)> check_changed;
  // Whether a host shows the item: called once the item knows (a watcher took it and reported a
  // host, or there is none, or it refused), and again on every change.
  std::function<void(bool shown)> shown;
};

class StatusNotifierItem {
 public:
  // Takes a bus name of its own on `bus` (org.kde.StatusNotifierItem-<pid>-<n>) and exports the
  // item and its menu. Fails when the bus refuses the name or the objects.
  static base::Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus,
                                                                  ItemSpec spec,
                                                                  ItemHandlers handlers);
  // Takes the objects and the name off the bus.
  virtual ~StatusNotifierItem() = default;

  virtual const std::string& bus_name() const = 0;
  // Whether a watcher took the item and reports a host.
  virtual bool shown() const = 0;
  // Sets a check item's mark that changed elsewhere (the XEmbed icon's menu), telling the hosts.
  virtual void set_checked(std::string_view id, bool checked) = 0;
};

}  // namespace shell::tray
