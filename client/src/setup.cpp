// The set-up hook: close handling of "main", the shortcuts, the tray, the silent update check.
#include "src/setup.h"

#include <map>
#include <memory>
#include <mutex>

#include "src/app_update.h"
#include "src/close_prompt.h"
#include "src/shortcut.h"
#include "src/tray.h"

namespace client {
namespace {

// Where each application stands with its silent check, by its runtime: held by the set-up
// hook, or its main window's first load seen before the hook ran, or started. An entry does
// not keep its runtime alive; one whose runtime has ended may share its address with a new
// runtime and counts as absent.
enum class CheckStage { held, main_loaded, started };
struct CheckEntry {
  std::weak_ptr<shell::Runtime> runtime;
  CheckStage stage;
};
std::mutex checks_mutex;
std::map<const shell::Runtime*, CheckEntry> checks;

void start_update_check(const shell::AppHandle& app) {
  shell::spawn_async_task(app, [handle = shell::clone_app_handle(app)]() mutable {
    check_update_at_startup(std::move(handle));
  });
}

// Moves the application's check on by one event; true when the check is to start now.
bool advance_check(const shell::AppHandle& app, CheckStage event) {
  std::lock_guard lock(checks_mutex);
  const std::shared_ptr<shell::Runtime>& runtime = app.shared_runtime();
  auto [at, added] = checks.try_emplace(runtime.get(), CheckEntry{runtime, event});
  CheckEntry& entry = at->second;
  if (added || entry.runtime.lock() != runtime) {
    entry = CheckEntry{runtime, event};
    return false;
  }
  if (entry.stage == CheckStage::started || entry.stage == event) return false;
  // The other of the two events has been seen: the hook has run and the page has loaded.
  entry.stage = CheckStage::started;
  return true;
}

}  // namespace

base::Result<void> setup_app(shell::AppHandle& app) {
  auto main = shell::get_webview_window(app, "main");
  if (!main) return base::make_error("main window must exist");

  shell::add_window_event_listener(
      *main, [handle = shell::clone_app_handle(app)](const shell::WindowEvent& event) {
        on_main_window_event(handle, event);
      });

  if (auto registered = register_shortcuts(app); !registered.ok()) return registered;
  if (auto tray = create_tray(app); !tray.ok()) return tray;

  // The hook runs while the main window's first page loads; the check starts when it has.
  if (advance_check(app, CheckStage::held)) start_update_check(app);
  return base::ok();
}

void on_main_page_finished(const shell::AppHandle& app) {
  if (advance_check(app, CheckStage::main_loaded)) start_update_check(app);
}

}  // namespace client
