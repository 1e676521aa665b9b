// The set-up hook: close handling of "main", the shortcuts, the tray, the silent update check.
#include "client/src/setup.h"

#include "client/src/app_update.h"
#include "client/src/close_prompt.h"
#include "client/src/main_window.h"
#include "client/src/shortcut.h"
#include "client/src/tray.h"

namespace client {

base::Result<void> setup_app(shell::AppHandle& app) {
  auto main = shell::get_webview_window(app, kMainWindowLabel);
  if (!main) return base::make_error("main window must exist");

  shell::add_window_event_listener(
      *main, [handle = shell::clone_app_handle(app)](const shell::WindowEvent& event) {
        on_main_window_event(handle, event);
      });

  if (auto registered = register_shortcuts(app); !registered.ok()) return registered;
  if (auto tray = create_tray(app); !tray.ok()) return tray;

  shell::spawn_async_task(app, [handle = shell::clone_app_handle(app)]() mutable {
    check_update_at_startup(std::move(handle));
  });
  return base::ok();
}

}  // namespace client
