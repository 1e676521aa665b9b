// The backend behind an AppHandle: what each shell operation asks of GTK or of the headless
// recorder. The program never calls this directly; shell/app.h and the other headers do.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/dialog.h"
#include "shell/process.h"
#include "shell/shortcut.h"
#include "shell/tray.h"

namespace shell {

class Runtime {
 public:
  virtual ~Runtime() = default;

  virtual const ApplicationContext& context() const = 0;

  // Windows by label. An operation on a label that no longer exists fails.
  virtual std::vector<std::string> window_labels() = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual base::Result<void> show_window(std::string_view label) = 0;
  virtual base::Result<void> hide_window(std::string_view label) = 0;
  virtual base::Result<void> unminimize_window(std::string_view label) = 0;
  // Brings a visible window that is not minimised to the front with the keyboard focus; a
  // hidden or minimised window stays as it is.
  virtual base::Result<void> set_window_focus(std::string_view label) = 0;
  virtual base::Result<void> set_window_full_screen(std::string_view label, bool on) = 0;
  virtual base::Result<bool> is_window_maximizable(std::string_view label) = 0;
  virtual base::Result<bool> is_window_full_screen(std::string_view label) = 0;
  virtual base::Result<void> close_window(std::string_view label) = 0;
  virtual base::Result<void> set_window_title(std::string_view label, std::string_view title) = 0;
  virtual base::Result<void> set_window_resizable(std::string_view label, bool on) = 0;
  virtual base::Result<void> set_window_maximizable(std::string_view label, bool on) = 0;
  virtual base::Result<void> maximize_window(std::string_view label) = 0;
  virtual base::Result<void> run_script(std::string_view label, std::string script) = 0;
  virtual base::Result<void> with_native_webview(std::string_view label,
                                                 std::function<void(NativeWebview&)> body) = 0;
  virtual void add_window_event_listener(std::string_view label, WindowEventHandler handler) = 0;
  // A runtime that loads no pages has nothing to wait for.
  virtual void after_first_page_load(std::string_view /*label*/, std::chrono::milliseconds,
                                     std::function<void()> task) {
    post_to_ui(std::move(task));
  }
  // The desktop's permission to bring a window forward (an XDG activation token, or a startup
  // id on X11), handed over by a second start or the tray host: the next window brought
  // forward uses it, once. An empty token is dropped.
  virtual void use_activation_token(std::string token) = 0;

  // The application.
  virtual void spawn_async_task(std::function<void()> task) = 0;
  virtual void post_to_ui(std::function<void()> task) = 0;
  virtual void exit_app(int code) = 0;
  [[noreturn]] virtual void restart_app() = 0;
  virtual void clean_up_before_exit() = 0;

  // Facilities.
  virtual bool show_dialog_and_wait(const MessageDialog& dialog) = 0;
  virtual base::Result<void> build_tray(TrayBuilder builder) = 0;
  virtual base::Result<void> register_global_shortcuts(std::vector<HotKey> keys,
                                                       ShortcutHandler handler) = 0;
  virtual base::Result<void> spawn_process(const ProcessCommand& command) = 0;
};

}  // namespace shell
