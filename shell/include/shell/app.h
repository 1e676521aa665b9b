// The running application as the program sees it: handles, windows by label, web views,
// tasks and exit. Every operation forwards to the backend behind the handle.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "shell/context.h"

namespace shell {

class Runtime;

// The shell's handle of the running application. Copies are independent and may be owned
// by handlers, threads and tasks for as long as they live.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
  Runtime& runtime() const { return *runtime_; }
  const std::shared_ptr<Runtime>& shared_runtime() const { return runtime_; }

 private:
  std::shared_ptr<Runtime> runtime_;
};

AppHandle clone_app_handle(const AppHandle& app);

// A window with its one web view, found by label. Both carry the same label.
struct WebviewWindow {
  AppHandle app;
  std::string label;
};

// A web view; in this program each window holds exactly one.
struct Webview {
  AppHandle app;
  std::string label;
};

// Package information and configuration of the running application.
const PackageIdentity& package_info(const AppHandle& app);
const ApplicationContext& app_context(const AppHandle& app);

std::optional<WebviewWindow> get_webview_window(const AppHandle& app, std::string_view label);
std::map<std::string, WebviewWindow> list_webview_windows(const AppHandle& app);
WebviewWindow window_of_webview(const Webview& webview);

base::Result<void> show_window(const WebviewWindow& window);
base::Result<void> hide_window(const WebviewWindow& window);
base::Result<void> unminimize_window(const WebviewWindow& window);
base::Result<void> set_window_focus(const WebviewWindow& window);
base::Result<void> set_window_full_screen(const WebviewWindow& window, bool on);
base::Result<bool> is_window_maximizable(const WebviewWindow& window);
base::Result<bool> is_window_full_screen(const WebviewWindow& window);
base::Result<void> close_window(const WebviewWindow& window);
base::Result<void> set_window_title(const WebviewWindow& window, std::string_view title);
base::Result<void> set_window_resizable(const WebviewWindow& window, bool on);
base::Result<void> set_window_maximizable(const WebviewWindow& window, bool on);
base::Result<void> maximize_window(const WebviewWindow& window);

// Hands a script to the web engine, to run in the web view's current top-level document.
// Success means it was handed over; the script's outcome is never reported.
base::Result<void> run_script_in_page(const WebviewWindow& window, std::string script);
base::Result<void> run_script_in_page(const Webview& webview, std::string script);

// The native web view behind a window, for what the shell does not wrap.
class NativeWebview {
 public:
  virtual ~NativeWebview() = default;
  virtual base::Result<void> set_muted(bool muted) = 0;
};
// Runs `body` on the UI thread with the window's native web view.
base::Result<void> with_native_webview(const WebviewWindow& window,
                                       std::function<void(NativeWebview&)> body);

// Window events of one window.
class CloseRequest;
struct WindowEvent {
  enum class Kind { close_requested, destroyed, focused, unfocused, resized, moved };
  Kind kind;
  CloseRequest* close_request = nullptr;  // set for close_requested
};
class CloseRequest {
 public:
  virtual ~CloseRequest() = default;
  virtual void prevent() = 0;
};
inline void prevent_window_close(CloseRequest& request) { request.prevent(); }
using WindowEventHandler = std::function<void(const WindowEvent&)>;
void add_window_event_listener(const WebviewWindow& window, WindowEventHandler handler);
// Runs `task` on the UI thread once the window's first page load has ended (its page or the
// failure page shown) or `bound` has passed, whichever comes first; soon, when that load has
// already ended or the window is not there. For start-up work that would slow the first page.
void after_first_page_load(const WebviewWindow& window, std::chrono::milliseconds bound,
                           std::function<void()> task);

// Runs `task` on the asynchronous runtime's worker threads; nothing waits for it.
void spawn_async_task(const AppHandle& app, std::function<void()> task);

// Ends the event loop and the process with `code` after the shell's clean-up; no window
// receives a close request.
void exit_app(const AppHandle& app, int code);
// Relaunches the program; does not return.
[[noreturn]] void restart_app(const AppHandle& app);
// The shell's clean-up that exit_app runs before the process ends.
void clean_up_before_exit(const AppHandle& app);
// Ends the process at once with `code`.
[[noreturn]] void exit_process(int code);

// Page loads: the address is taken from the web view when the notification arrives.
enum class PageLoadPhase { started, finished };
struct PageLoadEvent {
  base::Url url;
  PageLoadPhase phase;
};

}  // namespace shell
