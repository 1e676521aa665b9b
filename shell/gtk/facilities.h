// The GTK side of the tray, global shortcut and dialog facilities, as the GTK runtime calls them.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/dialog.h"
#include "shell/facilities/shortcuts/router.h"
#include "shell/shortcut.h"
#include "shell/tray.h"

namespace shell::gtk {

// All three are called on the UI thread.

// Builds the notification-area icon with its menu and keeps it for the life of the process: a
// StatusNotifierItem on the session bus, which a watcher's host shows, and on X11 a GtkStatusIcon
// for an XEmbed tray while no host shows the item. Menu and icon events go to the builder's
// handlers on the UI thread. Fails when neither can be: off X11 without a session bus.
base::Result<void> build_status_icon(const AppHandle& app, TrayBuilder builder);

// Grabs every key system-wide, in order; stops at the first key that cannot be grabbed and
// returns its error. Presses reach `handler` on the UI thread; releases may come from another
// thread of the facility. Where the display is not X11's, the keys are asked of the desktop
// portal instead, and act in the program's windows until it holds them, or for good where it
// does not; that start is no failure.
base::Result<void> grab_global_shortcuts(const AppHandle& app, std::vector<HotKey> keys,
                                         ShortcutHandler handler);
// The shortcuts that act in the program's windows, fed with those windows' keys; null where
// every key is grabbed (X11) or none was registered.
shortcuts::ShortcutRouter* window_shortcuts();

// Shows the dialog, modal for `parent` when that is not null, and returns at once; `done`
// is called once on the UI thread with the answer (true for OK or the accept button; false
// for cancel, decline, Esc or the close box, and when the dialog cannot be shown).
void run_message_dialog(const MessageDialog& dialog, GtkWindow* parent,
                        std::function<void(bool)> done);
// The icon-theme name of the icon that a dialog of `kind` shows.
const char* message_icon_name(MessageDialogKind kind);

}  // namespace shell::gtk
