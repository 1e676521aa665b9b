// The window, task and exit operations: each forwards to the backend behind the handle.
#include "shell/app.h"

#include <unistd.h>

#include <cstdlib>

#include "shell/runtime.h"

namespace shell {

AppHandle clone_app_handle(const AppHandle& app) { return AppHandle(app.shared_runtime()); }

const PackageIdentity& package_info(const AppHandle& app) {
  return app.runtime().context().package_identity;
}
const ApplicationContext& app_context(const AppHandle& app) { return app.runtime().context(); }

RgbaIcon clone_image(const RgbaIcon& icon) {
  auto copy = std::make_shared<const std::vector<uint8_t>>(icon.pixels.begin(), icon.pixels.end());
  RgbaIcon result;
  result.pixels = std::span<const uint8_t>(copy->data(), copy->size());
  result.width = icon.width;
  result.height = icon.height;
  result.owned = std::move(copy);
  return result;
}

std::optional<WebviewWindow> get_webview_window(const AppHandle& app, std::string_view label) {
  if (!app.runtime().has_window(label)) return std::nullopt;
  return WebviewWindow{app, std::string(label)};
}

std::map<std::string, WebviewWindow> list_webview_windows(const AppHandle& app) {
  std::map<std::string, WebviewWindow> windows;
  for (auto& label : app.runtime().window_labels())
    windows.emplace(label, WebviewWindow{app, label});
  return windows;
}

WebviewWindow window_of_webview(const Webview& webview) {
  return WebviewWindow{webview.app, webview.label};
}

base::Result<void> show_window(const WebviewWindow& w) {
  return w.app.runtime().show_window(w.label);
}
base::Result<void> hide_window(const WebviewWindow& w) {
  return w.app.runtime().hide_window(w.label);
}
base::Result<void> unminimize_window(const WebviewWindow& w) {
  return w.app.runtime().unminimize_window(w.label);
}
base::Result<void> set_window_focus(const WebviewWindow& w) {
  return w.app.runtime().set_window_focus(w.label);
}
base::Result<void> set_window_full_screen(const WebviewWindow& w, bool on) {
  return w.app.runtime().set_window_full_screen(w.label, on);
}
base::Result<bool> is_window_maximizable(const WebviewWindow& w) {
  return w.app.runtime().is_window_maximizable(w.label);
}
base::Result<bool> is_window_full_screen(const WebviewWindow& w) {
  return w.app.runtime().is_window_full_screen(w.label);
}
base::Result<void> close_window(const WebviewWindow& w) {
  return w.app.runtime().close_window(w.label);
}
base::Result<void> set_window_title(const WebviewWindow& w, std::string_view title) {
  return w.app.runtime().set_window_title(w.label, title);
}
base::Result<void> set_window_resizable(const WebviewWindow& w, bool on) {
  return w.app.runtime().set_window_resizable(w.label, on);
}
base::Result<void> set_window_maximizable(const WebviewWindow& w, bool on) {
  return w.app.runtime().set_window_maximizable(w.label, on);
}
base::Result<void> maximize_window(const WebviewWindow& w) {
  return w.app.runtime().maximize_window(w.label);
}

base::Result<void> run_script_in_page(const WebviewWindow& w, std::string script) {
  return w.app.runtime().run_script(w.label, std::move(script));
}
base::Result<void> run_script_in_page(const Webview& v, std::string script) {
  return v.app.runtime().run_script(v.label, std::move(script));
}

base::Result<void> with_native_webview(const WebviewWindow& w,
                                       std::function<void(NativeWebview&)> body) {
  return w.app.runtime().with_native_webview(w.label, std::move(body));
}

void add_window_event_listener(const WebviewWindow& w, WindowEventHandler handler) {
  w.app.runtime().add_window_event_listener(w.label, std::move(handler));
}

void after_first_page_load(const WebviewWindow& w, std::chrono::milliseconds bound,
                           std::function<void()> task) {
  w.app.runtime().after_first_page_load(w.label, bound, std::move(task));
}

void spawn_async_task(const AppHandle& app, std::function<void()> task) {
  app.runtime().spawn_async_task(std::move(task));
}

void exit_app(const AppHandle& app, int code) { app.runtime().exit_app(code); }
void restart_app(const AppHandle& app) {
  app.runtime().restart_app();
  // A backend's restart never comes back; should one, the process must still not go on.
  std::abort();
}
void clean_up_before_exit(const AppHandle& app) { app.runtime().clean_up_before_exit(); }

void exit_process(int code) {
  // Standard streams are flushed so that a report written just before is not lost.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace shell
