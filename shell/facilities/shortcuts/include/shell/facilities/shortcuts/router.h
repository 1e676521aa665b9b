// The global-shortcut facility where no key can be grabbed (a Wayland session): each
// shortcut is asked of the desktop portal, and acts system-wide once the desktop holds it;
// until then, and for good where the desktop has no such portal or declines, it acts while
// one of the program's windows has the keyboard focus, with the same press and release.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/facilities/shortcuts/press_filter.h"
#include "shell/shortcut.h"

namespace shell::shortcuts {

class PortalSession;

// The debug log's domain of the facility: which shortcuts the desktop holds.
inline constexpr const char* kLogDomain = "velmora-shortcuts";

class ShortcutRouter {
 public:
  // `bus` is the session bus, or null where there is none (then every shortcut acts in the
  // program's windows only); `app_id` names the program to the portal; `notice` is told,
  // once in the router's life, which shortcuts act only in the windows and why.
  ShortcutRouter(GDBusConnection* bus, std::string app_id,
                 std::function<void(const std::string&)> notice);
  ~ShortcutRouter();
  ShortcutRouter(const ShortcutRouter&) = delete;
  ShortcutRouter& operator=(const ShortcutRouter&) = delete;

  // Registers the shortcuts in order and returns at once; the portal answers later. Stops at
  // the first shortcut that has no key or is registered already and returns its error.
  base::Result<void> add(const AppHandle& app, std::vector<HotKey> keys, ShortcutHandler handler);

  // The shortcuts that act in the program's windows now: those the desktop does not hold.
  std::vector<HotKey> in_window() const;
  // A shortcut key pressed (repeats included) or let go in one of the program's windows.
  void window_press(const HotKey& key);
  void window_release(uint8_t key);
  // The windows lost the keyboard focus: a key held there will send no release.
  void window_focus_lost();

  struct Entry;

 private:
  struct Session;
  void on_bound(Session& session, const std::vector<std::string>& ids);
  void on_refused(Session& session, const std::string& reason);
  void on_activated(const std::string& id, const std::string& token);
  void on_deactivated(const std::string& id);
  void tell(const std::vector<HotKey>& keys, const std::string& reason);
  void deliver(const HotKey& key, HotKeyState state);
  Entry* entry_of(const HotKey& key);

  GDBusConnection* bus_;
  std::string app_id_;
  std::function<void(const std::string&)> notice_;
  bool told_ = false;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::unique_ptr<Session>> sessions_;
  PressFilter window_keys_;
  PressFilter portal_keys_;
};

// The id under which the portal knows a shortcut ("f11", "alt-right").
std::string portal_id(const HotKey& key);

}  // namespace shell::shortcuts
