// The tray menu as a com.canonical.dbusmenu object: the layout that hosts draw, the check marks,
// and the events that a host's menu sends back.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/facilities/tray/tray_policy.h"
#include "shell/tray.h"

namespace shell::tray {

class DbusMenu {
 public:
  struct Callbacks {
    // The host opens the menu: the right press.
    std::function<void()> opening;
    // An enabled item was clicked; a check item's mark has already flipped.
    std::function<void(const MenuItem& item, bool mark_flipped)> clicked;
  };

  DbusMenu(Menu menu, Callbacks callbacks);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  base::Result<void> export_on(GDBusConnection* bus, const char* path);
  // Sets a check item's mark and tells the hosts when it changed; false for an id that is no
  // check item.
  bool set_checked(std::string_view id, bool checked);

 private:
  // The items' ids on the bus are their places in the menu counted from 1; 0 is the root.
  static constexpr int32_t kRoot = 0;
  bool known(int32_t id) const { return id >= kRoot && id <= int32_t(menu_.items.size()); }
  GVariant* properties(int32_t id, const char* const* names) const;
  GVariant* layout(int32_t id, int32_t depth, const char* const* names) const;
  void emit_properties(int32_t id);
  // Handles one event of a host for a known id.
  void event(int32_t id, std::string_view name);
  void opening();

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* args, GDBusMethodInvocation* call,
                      gpointer self);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GError**, gpointer self);

  Menu menu_;
  Callbacks callbacks_;
  MenuOpenings openings_;
  GDBusConnection* bus_ = nullptr;
  std::string path_;
  guint registration_ = 0;
};

}  // namespace shell::tray
