// The set-up hook: close handling of "main", the shortcuts, the tray, the silent update check.
#include "client/src/setup.h"

#include <chrono>

#include "client/src/app_update.h"
#include "client/src/close_prompt.h"
#include "client/src/main_window.h"
#include "client/src/shortcut.h"
#include "client/src/tray.h"

namespace client {

namespace {

// How long the start-up's update check waits for the main window's first page at most.
constexpr auto kUpdateCheckWait = std::chrono::seconds(15);

}  // namespace

base::Result<void> setup_app(shell::AppHandle& app) {
  auto main = shell::get_webview_window(app, kMainWindowLabel);
  if (!main) return base::make_error("main window must exist");

  shell::add_window_event_listener(
      *main, [handle = shell::clone_app_handle(app)](const shell::WindowEvent& event) {
        on_main_window_event(handle, event);
      });

  if (auto registered = register_shortcuts(app); !registered.ok()) return registered;
  if (auto tray = create_tray(app); !tray.ok()) return tray;

  // The check's transfer and its TLS set-up take the UI thread for a while: they wait until
  // the portal's page is shown, or until it is plainly not coming.
  shell::after_first_page_load(*main, kUpdateCheckWait, [handle = shell::clone_app_handle(app)] {
    shell::spawn_async_task(handle, [handle = shell::clone_app_handle(handle)]() mutable {
      check_update_at_startup(std::move(handle));
    });
  });
  return base::ok();
}

}  // namespace client
