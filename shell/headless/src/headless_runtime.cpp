// The headless backend: a log of calls over windows held as plain records.
#include "shell/headless/headless_runtime.h"

#include <cstdlib>
#include <stdexcept>

namespace shell::headless {

namespace {
class HeadlessWebview : public NativeWebview {
 public:
  explicit HeadlessWebview(WindowState& state) : state_(state) {}
  base::Result<void> set_muted(bool muted) override {
    state_.muted = muted;
    return base::ok();
  }

 private:
  WindowState& state_;
};

class RecordedCloseRequest : public CloseRequest {
 public:
  void prevent() override { prevented = true; }
  bool prevented = false;
};
}  // namespace

HeadlessRuntime::HeadlessRuntime(ApplicationContext context) : context_(std::move(context)) {}

std::shared_ptr<HeadlessRuntime> HeadlessRuntime::create(ApplicationContext context) {
  auto runtime = std::make_shared<HeadlessRuntime>(std::move(context));
  // The maker's copies count apart from the handles (which shared_from_this gives), so that
  // the handles inside the runtime's own handlers cannot keep it alive for ever.
  HeadlessRuntime* raw = runtime.get();
  return std::shared_ptr<HeadlessRuntime>(
      raw, [runtime](HeadlessRuntime*) { runtime->release_handlers(); });
}

void HeadlessRuntime::release_handlers() {
  // Moved out under the lock and destroyed after it: a handler's end may release the last
  // handle, and with it this runtime.
  std::deque<std::function<void()>> pending;
  std::vector<std::vector<WindowEventHandler>> listeners;
  std::optional<TrayBuilder> tray;
  ShortcutHandler shortcut_handler;
  std::function<bool(const MessageDialog&)> responder;
  std::vector<MessageDialog> dialogs;  // each holds the handle too
  {
    std::lock_guard lock(mutex_);
    pending.swap(pending_);
    for (auto& [label, window] : windows_) listeners.push_back(std::move(window.listeners));
    tray.swap(tray_);
    shortcut_handler.swap(shortcut_handler_);
    responder.swap(dialog_responder_);
    dialogs.swap(dialogs_);
    released_ = true;
  }
}

void HeadlessRuntime::add_window(const std::string& label,
                                 const std::function<void(WindowState&)>& set_up) {
  std::lock_guard lock(mutex_);
  WindowState& state = windows_[label];
  if (set_up) set_up(state);
}

void HeadlessRuntime::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

WindowState HeadlessRuntime::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) throw std::out_of_range("no headless window " + label);
  return it->second;
}

void HeadlessRuntime::update_window(const std::string& label,
                                    const std::function<void(WindowState&)>& change) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) throw std::out_of_range("no headless window " + label);
  change(it->second);
}

void HeadlessRuntime::fail(const std::string& operation, const std::string& label,
                           const std::string& message, bool always) {
  std::lock_guard lock(mutex_);
  failures_.push_back({operation, label, message, always});
}

void HeadlessRuntime::answer_dialogs(std::vector<bool> answers) {
  std::lock_guard lock(mutex_);
  dialog_answers_.assign(answers.begin(), answers.end());
}

void HeadlessRuntime::set_dialog_responder(std::function<bool(const MessageDialog&)> responder) {
  std::lock_guard lock(mutex_);
  if (!released_) dialog_responder_ = std::move(responder);
}

void HeadlessRuntime::run_pending() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
      task = std::move(pending_.front());
      pending_.pop_front();
    }
    task();
  }
}

std::vector<std::string> HeadlessRuntime::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
void HeadlessRuntime::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}
std::vector<MessageDialog> HeadlessRuntime::dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}
std::optional<TrayBuilder> HeadlessRuntime::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}
std::vector<HotKey> HeadlessRuntime::shortcuts() const {
  std::lock_guard lock(mutex_);
  return shortcuts_;
}
ShortcutHandler HeadlessRuntime::shortcut_handler() const {
  std::lock_guard lock(mutex_);
  return shortcut_handler_;
}
std::vector<ProcessCommand> HeadlessRuntime::processes() const {
  std::lock_guard lock(mutex_);
  return processes_;
}
std::optional<int> HeadlessRuntime::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

bool HeadlessRuntime::request_close(const std::string& label) {
  std::vector<WindowEventHandler> listeners;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    listeners = it->second.listeners;
  }
  RecordedCloseRequest request;
  WindowEvent event{WindowEvent::Kind::close_requested, &request};
  for (auto& listener : listeners) listener(event);
  if (!request.prevented) remove_window(label);
  return request.prevented;
}

void HeadlessRuntime::record(std::string entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

std::optional<base::Error> HeadlessRuntime::enter(const std::string& operation,
                                                  std::string_view label, const std::string& detail,
                                                  bool needs_window) {
  std::lock_guard lock(mutex_);
  std::string entry = operation;
  if (!label.empty()) entry += " " + std::string(label);
  if (!detail.empty()) entry += " " + detail;
  log_.push_back(entry);
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->operation == operation && (it->label.empty() || it->label == label)) {
      base::Error error{it->message};
      if (!it->always) failures_.erase(it);
      return error;
    }
  }
  if (needs_window && !windows_.contains(std::string(label)))
    return base::Error{"window not found: " + std::string(label)};
  return std::nullopt;
}

void HeadlessRuntime::run_or_queue(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (queue_tasks_) {
      if (!released_) pending_.push_back(std::move(task));
      return;
    }
  }
  task();
}

std::vector<std::string> HeadlessRuntime::window_labels() {
  std::lock_guard lock(mutex_);
  log_.push_back("list_webview_windows");
  std::vector<std::string> labels;
  for (auto& [label, state] : windows_) labels.push_back(label);
  return labels;
}

bool HeadlessRuntime::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  log_.push_back("get_webview_window " + std::string(label));
  return windows_.contains(std::string(label));
}

#define HEADLESS_WINDOW_OP(name, detail, body)                       \
  base::Result<void> HeadlessRuntime::name(std::string_view label) { \
    if (auto error = enter(#name, label, detail)) return *error;     \
    std::lock_guard lock(mutex_);                                    \
    auto& w = windows_.at(std::string(label));                       \
    body;                                                            \
    return base::ok();                                               \
  }

HEADLESS_WINDOW_OP(show_window, "", w.visible = true)
HEADLESS_WINDOW_OP(hide_window, "", w.visible = false)
HEADLESS_WINDOW_OP(unminimize_window, "", w.minimized = false)
HEADLESS_WINDOW_OP(set_window_focus, "", (void)w)
HEADLESS_WINDOW_OP(maximize_window, "", w.maximized = true)
#undef HEADLESS_WINDOW_OP

base::Result<void> HeadlessRuntime::set_window_full_screen(std::string_view label, bool on) {
  if (auto error = enter("set_window_full_screen", label, on ? "true" : "false")) return *error;
  std::lock_guard lock(mutex_);
  windows_.at(std::string(label)).full_screen = on;
  return base::ok();
}

base::Result<bool> HeadlessRuntime::is_window_maximizable(std::string_view label) {
  if (auto error = enter("is_window_maximizable", label)) return *error;
  std::lock_guard lock(mutex_);
  return windows_.at(std::string(label)).maximizable;
}

base::Result<bool> HeadlessRuntime::is_window_full_screen(std::string_view label) {
  if (auto error = enter("is_window_full_screen", label)) return *error;
  std::lock_guard lock(mutex_);
  return windows_.at(std::string(label)).full_screen;
}

base::Result<void> HeadlessRuntime::close_window(std::string_view label) {
  if (auto error = enter("close_window", label)) return *error;
  // A close request is queued to the event loop: it takes effect after the caller returns.
  std::string name(label);
  auto self = shared_from_this();
  run_or_queue([self, name] { self->request_close(name); });
  return base::ok();
}

base::Result<void> HeadlessRuntime::set_window_title(std::string_view label,
                                                     std::string_view title) {
  if (auto error = enter("set_window_title", label, std::string(title))) return *error;
  std::lock_guard lock(mutex_);
  windows_.at(std::string(label)).title = std::string(title);
  return base::ok();
}

base::Result<void> HeadlessRuntime::set_window_resizable(std::string_view label, bool on) {
  if (auto error = enter("set_window_resizable", label, on ? "true" : "false")) return *error;
  std::lock_guard lock(mutex_);
  windows_.at(std::string(label)).resizable = on;
  return base::ok();
}

base::Result<void> HeadlessRuntime::set_window_maximizable(std::string_view label, bool on) {
  if (auto error = enter("set_window_maximizable", label, on ? "true" : "false")) return *error;
  std::lock_guard lock(mutex_);
  windows_.at(std::string(label)).maximizable = on;
  return base::ok();
}

base::Result<void> HeadlessRuntime::run_script(std::string_view label, std::string script) {
  if (auto error = enter("run_script_in_page", label, script)) return *error;
  std::lock_guard lock(mutex_);
  windows_.at(std::string(label)).scripts.push_back(std::move(script));
  return base::ok();
}

base::Result<void> HeadlessRuntime::with_native_webview(std::string_view label,
                                                        std::function<void(NativeWebview&)> body) {
  if (auto error = enter("with_native_webview", label)) return *error;
  WindowState* state;
  {
    std::lock_guard lock(mutex_);
    state = &windows_.at(std::string(label));
  }
  HeadlessWebview webview(*state);
  body(webview);
  return base::ok();
}

void HeadlessRuntime::add_window_event_listener(std::string_view label,
                                                WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  log_.push_back("add_window_event_listener " + std::string(label));
  auto it = windows_.find(std::string(label));
  if (it != windows_.end() && !released_) it->second.listeners.push_back(std::move(handler));
}

void HeadlessRuntime::use_activation_token(std::string token) {
  record("use_activation_token " + token);
}

void HeadlessRuntime::after_first_page_load(std::string_view label, std::chrono::milliseconds,
                                            std::function<void()> task) {
  // No page loads here: the task is run, or queued, at once.
  record("after_first_page_load " + std::string(label));
  run_or_queue(std::move(task));
}

void HeadlessRuntime::spawn_async_task(std::function<void()> task) {
  record("spawn_async_task");
  run_or_queue(std::move(task));
}

void HeadlessRuntime::post_to_ui(std::function<void()> task) { run_or_queue(std::move(task)); }

void HeadlessRuntime::exit_app(int code) {
  record("exit_app " + std::to_string(code));
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = code;
}

void HeadlessRuntime::restart_app() {
  record("restart_app");
  // A headless run cannot relaunch a program; ending here keeps a test from carrying on
  // past a call that never returns.
  std::abort();
}

void HeadlessRuntime::clean_up_before_exit() { record("clean_up_before_exit"); }

bool HeadlessRuntime::show_dialog_and_wait(const MessageDialog& dialog) {
  std::unique_lock lock(mutex_);
  log_.push_back("show_dialog_and_wait " + dialog.title + ": " + dialog.message);
  if (!released_) dialogs_.push_back(dialog);
  if (dialog_responder_) {
    auto responder = dialog_responder_;
    lock.unlock();
    return responder(dialog);
  }
  if (dialog_answers_.empty()) return false;
  bool answer = dialog_answers_.front();
  dialog_answers_.pop_front();
  return answer;
}

base::Result<void> HeadlessRuntime::build_tray(TrayBuilder builder) {
  if (auto error = enter("build_tray", builder.id, "", false)) return *error;
  std::lock_guard lock(mutex_);
  if (!released_) tray_ = std::move(builder);
  return base::ok();
}

base::Result<void> HeadlessRuntime::register_global_shortcuts(std::vector<HotKey> keys,
                                                              ShortcutHandler handler) {
  {
    std::lock_guard lock(mutex_);
    if (!released_) shortcut_handler_ = handler;
  }
  for (const auto& key : keys) {
    if (auto error = enter("register_global_shortcut", std::to_string(key.id), "", false))
      return *error;
    std::lock_guard lock(mutex_);
    shortcuts_.push_back(key);
  }
  return base::ok();
}

base::Result<void> HeadlessRuntime::spawn_process(const ProcessCommand& command) {
  std::string detail = command.program;
  for (auto& arg : command.args) detail += " " + arg;
  if (auto error = enter("spawn_process", "", detail, false)) return *error;
  std::lock_guard lock(mutex_);
  processes_.push_back(command);
  return base::ok();
}

}  // namespace shell::headless
