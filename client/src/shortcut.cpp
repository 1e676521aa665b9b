// The global shortcuts: registering them, and acting on the main window when one is pressed.
#include "client/src/shortcut.h"

#include <string>

#include "client/src/tray.h"

namespace client {

base::Result<void> register_shortcuts(const shell::AppHandle& app) {
  const shell::HotKey back_hot_key = kBackHotKey;
  return shell::register_global_shortcuts(
      shell::get_global_shortcut_state(app),
      {kFullScreenHotKey, kLeaveFullScreenHotKey, kBackHotKey},
      [back_hot_key](const shell::AppHandle& handler_app, const shell::HotKey& key, uint32_t id,
                     shell::HotKeyState state) {
        handle_shortcut(back_hot_key, handler_app, key, id, state);
      });
}

void handle_shortcut(const shell::HotKey& back_hot_key, const shell::AppHandle& app,
                     const shell::HotKey& key, uint32_t /*id*/, shell::HotKeyState state) {
  // Releases arrive off the UI thread; returning before anything is touched keeps every
  // window operation on the UI thread.
  if (state == shell::HotKeyState::Released) return;
  auto main = shell::get_webview_window(app, kMainWindowLabel);
  if (!main) return;

  // A question that fails is answered with "no".
  auto maximizable_answer = shell::is_window_maximizable(*main);
  const bool maximizable = maximizable_answer.ok() && maximizable_answer.value();
  auto full_screen_answer = shell::is_window_full_screen(*main);
  const bool full_screen = full_screen_answer.ok() && full_screen_answer.value();

  if (key.key == shell::keys::kF11 && maximizable) {
    (void)shell::set_window_focus(*main);
    (void)shell::set_window_full_screen(*main, !full_screen);
  } else if (key.key == shell::keys::kEscape && maximizable) {
    (void)shell::set_window_focus(*main);
    (void)shell::set_window_full_screen(*main, false);
  }
  if (key == back_hot_key) (void)shell::run_script_in_page(*main, std::string(kBackScript));
}

}  // namespace client
