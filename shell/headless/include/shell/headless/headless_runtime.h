// A backend without a display: every operation is written to a log, windows are records a
// test sets up, and failures, dialog answers and tray or shortcut refusals are scripted.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/runtime.h"

namespace shell::headless {

struct WindowState {
  bool visible = true;
  bool minimized = false;
  bool full_screen = false;
  bool maximizable = true;
  bool maximized = false;
  bool resizable = true;
  bool muted = false;
  std::string title;
  std::vector<std::string> scripts;
  std::vector<WindowEventHandler> listeners;
};

class HeadlessRuntime : public Runtime, public std::enable_shared_from_this<HeadlessRuntime> {
 public:
  explicit HeadlessRuntime(ApplicationContext context = {});
  // The runtime as its maker holds it. The program's handlers that the runtime keeps hold the
  // application's handle, which shares the runtime; once the maker's last copy goes, the
  // runtime drops those handlers (release_handlers), so that it ends too.
  static std::shared_ptr<HeadlessRuntime> create(ApplicationContext context = {});
  // Drops the window listeners, queued tasks, tray and shortcut handlers, the dialog
  // responder and the dialogs shown, with what they hold, and keeps none handed over later.
  void release_handlers();
  AppHandle handle() { return AppHandle(shared_from_this()); }

  // Test set-up. A window's state is handed out as a copy and changed under the runtime's
  // lock, since the program's threads may use the window meanwhile. Adding a window that
  // exists keeps its state; `set_up` changes it.
  void add_window(const std::string& label,
                  const std::function<void(WindowState&)>& set_up = nullptr);
  void remove_window(const std::string& label);
  WindowState window(const std::string& label) const;
  void update_window(const std::string& label, const std::function<void(WindowState&)>& change);
  // The next call of `operation` ("show_window", "is_window_maximizable", ...) fails with
  // `message`; for window operations `label` narrows it to one window ("" for any).
  void fail(const std::string& operation, const std::string& label = "",
            const std::string& message = "scripted failure", bool always = false);
  void answer_dialogs(std::vector<bool> answers);  // consumed in order; then false
  // Answers every dialog from now on instead of the scripted answers. It is called on the
  // thread that shows the dialog, outside the runtime's lock, so it may block that thread
  // the way a user who has not answered yet does.
  void set_dialog_responder(std::function<bool(const MessageDialog&)> responder);
  // By default tasks and posts run at once on the calling thread; queued, they wait for
  // run_pending().
  void queue_tasks(bool on) { queue_tasks_ = on; }
  void run_pending();

  // What happened.
  std::vector<std::string> log() const;
  void clear_log();
  std::vector<MessageDialog> dialogs() const;
  std::optional<TrayBuilder> tray() const;
  std::vector<HotKey> shortcuts() const;
  ShortcutHandler shortcut_handler() const;
  std::vector<ProcessCommand> processes() const;
  std::optional<int> exit_code() const;

  // Delivering events as the shell would.
  // Sends a close request to the window's listeners; true when a listener prevented it.
  bool request_close(const std::string& label);

  // Runtime.
  const ApplicationContext& context() const override { return context_; }
  std::vector<std::string> window_labels() override;
  bool has_window(std::string_view label) override;
  base::Result<void> show_window(std::string_view label) override;
  base::Result<void> hide_window(std::string_view label) override;
  base::Result<void> unminimize_window(std::string_view label) override;
  base::Result<void> set_window_focus(std::string_view label) override;
  base::Result<void> set_window_full_screen(std::string_view label, bool on) override;
  base::Result<bool> is_window_maximizable(std::string_view label) override;
  base::Result<bool> is_window_full_screen(std::string_view label) override;
  base::Result<void> close_window(std::string_view label) override;
  base::Result<void> set_window_title(std::string_view label, std::string_view title) override;
  base::Result<void> set_window_resizable(std::string_view label, bool on) override;
  base::Result<void> set_window_maximizable(std::string_view label, bool on) override;
  base::Result<void> maximize_window(std::string_view label) override;
  base::Result<void> run_script(std::string_view label, std::string script) override;
  base::Result<void> with_native_webview(std::string_view label,
                                         std::function<void(NativeWebview&)> body) override;
  void add_window_event_listener(std::string_view label, WindowEventHandler handler) override;
  void after_first_page_load(std::string_view label, std::chrono::milliseconds bound,
                             std::function<void()> task) override;
  void use_activation_token(std::string token) override;
  void spawn_async_task(std::function<void()> task) override;
  void post_to_ui(std::function<void()> task) override;
  void exit_app(int code) override;
  [[noreturn]] void restart_app() override;
  void clean_up_before_exit() override;
  bool show_dialog_and_wait(const MessageDialog& dialog) override;
  base::Result<void> build_tray(TrayBuilder builder) override;
  base::Result<void> register_global_shortcuts(std::vector<HotKey> keys,
                                               ShortcutHandler handler) override;
  base::Result<void> spawn_process(const ProcessCommand& command) override;

 private:
  struct Failure {
    std::string operation, label, message;
    bool always;
  };
  void record(std::string entry);
  // Logs the call and answers a scripted failure or a missing window.
  std::optional<base::Error> enter(const std::string& operation, std::string_view label,
                                   const std::string& detail = "", bool needs_window = true);
  void run_or_queue(std::function<void()> task);

  ApplicationContext context_;
  mutable std::recursive_mutex mutex_;
  std::map<std::string, WindowState> windows_;
  std::vector<std::string> log_;
  std::vector<Failure> failures_;
  std::deque<bool> dialog_answers_;
  std::function<bool(const MessageDialog&)> dialog_responder_;
  std::vector<MessageDialog> dialogs_;
  std::optional<TrayBuilder> tray_;
  std::vector<HotKey> shortcuts_;
  ShortcutHandler shortcut_handler_;
  std::vector<ProcessCommand> processes_;
  std::optional<int> exit_code_;
  bool queue_tasks_ = false;
  std::deque<std::function<void()>> pending_;
  // Set once the maker has let go: what is handed over from then on (by a thread of the
  // program that outlived its test, say) is dropped, on the caller's side of the lock, as it
  // would hold the handle and so the runtime for ever.
  bool released_ = false;
};

}  // namespace shell::headless
