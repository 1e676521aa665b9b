// Stand-ins for the tray, shortcut and dialog facilities, built only while their real files
// are missing: each refuses plainly, so that the rest of the GTK runtime builds and runs.
#include "facilities.h"

namespace shell::gtk {

base::Result<void> build_status_icon(const AppHandle&, TrayBuilder) {
  return base::make_error("the notification-area icon is not available in this build");
}

base::Result<void> grab_global_shortcuts(const AppHandle&, std::vector<HotKey> keys,
                                         ShortcutHandler) {
  if (keys.empty()) return base::ok();
  return base::make_error("global shortcuts are not available in this build");
}

void run_message_dialog(const MessageDialog&, GtkWindow*, std::function<void(bool)> done) {
  done(false);
}

}  // namespace shell::gtk
