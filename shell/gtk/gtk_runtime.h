// The real backend: windows with WebKitGTK web views on the GTK main loop. The class is
// spread over files of one concern each: gtk_runtime.cpp (its life, the loop and posting),
// windows.cpp, window_ops.cpp, signals.cpp, page_loads.cpp, channel_glue.cpp,
// own_origin.cpp, facility_glue.cpp and processes.cpp; window.h holds what they share. The
// parts that own their state are classes of their own: DialogWaiters and OwnOriginScheme.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/assets/serve_asset.h"
#include "shell/backend.h"
#include "shell/builder.h"
#include "shell/channel/channel.h"
#include "shell/gtk/dialog_waiters.h"
#include "shell/gtk/own_origin_scheme.h"
#include "shell/runtime.h"
#include "shell/web_engine/page_hang.h"
#include "shell/web_engine/process_ends.h"
#include "shell/web_engine/web_processes.h"
#include "shell/window_spec.h"
#include "shell/worker_pool.h"

namespace shell::gtk {

class GtkRuntime : public Runtime,
                   public channel::WindowHost,
                   public std::enable_shared_from_this<GtkRuntime> {
 public:
  using Hooks = RuntimeHooks;

  // Call on the UI thread after gtk_init. The web processes' memory is bounded by `memory`,
  // by default as this machine's memory asks.
  GtkRuntime(ApplicationContext context, Hooks hooks,
             std::optional<web_engine::MemoryLimits> memory = std::nullopt);
  ~GtkRuntime() override;
  AppHandle handle() { return AppHandle(shared_from_this()); }

  // Creates one window with its web view; on the UI thread.
  base::Result<void> create_window(const WindowSpec& spec);
  // The code the exit request gave, once the main loop has ended.
  int exit_code() const { return exit_code_; }
  bool on_ui_thread() const;
  // The native window behind a label, on the UI thread; null when there is none.
  GtkWindow* native_window(std::string_view label);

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

  // channel::WindowHost.
  base::Result<void> create_page_window(const channel::PageWindowRequest& request) override;
  std::pair<double, double> display_size() override;
  std::size_t page_window_count() override;
  void show_page_dialog(const MessageDialog& dialog, std::function<void(bool)> done) override;

  // Sets up the command channel; once, after the runtime is owned by a shared pointer and
  // before the first window. The engine's web processes load the channel's extension from
  // `extension_directory`, by default the folder that the program's build and installation
  // put beside it.
  void attach_router(std::optional<std::string> extension_directory = std::nullopt);
  // A step of the clean-up that runs once before the process ends (or restarts).
  void add_clean_up(std::function<void()> step);
  // The security policy of the program's own pages.
  void set_content_security_policy(std::optional<Csp> policy) {
    own_origin_.set_content_security_policy(std::move(policy));
  }

  struct Window;
  struct ViewGroup;

 private:
  friend struct Signals;

  // Runs `op` with the window on the UI thread and answers its result; from another thread
  // the operation is posted and waited for.
  template <class T>
  base::Result<T> on_ui(std::function<base::Result<T>()> op);
  template <class T>
  base::Result<T> with_window(std::string_view label, std::function<base::Result<T>(Window&)> op);
  // The same, not awaited: the result is only whether the loop took the request.
  base::Result<void> post_to_window(std::string_view label, std::function<void(Window&)> op);
  Window* find(std::string_view label);

  // A window for `spec`, asked for by a page or made from the configuration.
  base::Result<void> create_window(const WindowSpec& spec, bool page_made);
  // A web view with the program's scripts, in a web process of its own or, given a related
  // window, in that window's, with its script manager.
  WebKitWebView* make_view(Window& window, Window* related = nullptr);
  void connect_view(Window& window);
  void connect_toplevel(Window& window);
  void connect_channel(WebKitUserContentManager* manager, ViewGroup& group);
  void register_window(std::unique_ptr<Window> window);
  GtkWindow* make_toplevel(Window& window);
  void apply_icon(GtkWindow* window);
  void on_load_changed(Window& window, WebKitLoadEvent event);
  gboolean on_load_failed(Window& window, const char* address, GError* error);
  void on_web_process_ended(Window& window, WebKitWebProcessTerminationReason reason);
  void show_failure_page(Window& window, PageFailure failure, const std::string& address);
  // Gives up on a load whose document does not come, or is an error with nothing to see.
  void bound_page_load(Window& window, WebKitLoadEvent event);
  // Hung pages (page_hangs.cpp): the overlay that holds a toplevel's view and its notice, the
  // steps of a window's hang watch, a reload that ends a hung process, a script that may be
  // one, and a check that the view's web process answers.
  void watch_page_hangs(Window& window);
  void take_hang_step(Window& window, web_engine::HangStep step);
  void reload_page(Window& window);
  void run_page_script(Window& window, std::string_view script);
  void check_answer(Window& window, bool after_reload);
  void show_hang_notice(Window& window);
  gboolean on_navigation(Window& window, WebKitPolicyDecision* decision,
                         WebKitNavigationAction* action);
  void on_channel_message(ViewGroup& group, JSCValue* value, WebKitScriptMessageReply* reply);
  static std::optional<std::string> default_extension_directory();
  GtkWidget* on_create(Window& opener, WebKitNavigationAction* action);
  void on_destroyed(const std::string& label);
  // Whether a frame's response may show: the own pages refuse frames of remote pages.
  gboolean on_frame_response(WebKitWebView* view, WebKitResponsePolicyDecision* response);
  gboolean on_script_dialog(Window& window, WebKitScriptDialog* dialog);

  ApplicationContext context_;
  Hooks hooks_;
  std::thread::id ui_thread_;
  WebKitWebContext* web_context_ = nullptr;
  // Why there is no web context, when there is none.
  std::string engine_unusable_;
  GdkPixbuf* default_icon_ = nullptr;
  OwnOriginScheme own_origin_;
  std::vector<std::weak_ptr<ViewGroup>> groups_;
  std::unique_ptr<channel::Router> router_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::unique_ptr<WorkerPool> workers_;
  std::atomic<bool> loop_ended_{false};

 public:
  // Set once the main loop has returned: waits for the UI thread end then.
  void mark_loop_ended() { loop_ended_ = true; }

 private:
  // Ends the web process of every view, on the UI thread, as the program ends.
  void end_web_processes();

  // The sources that hear the signals that end the program from outside.
  std::vector<guint> signal_sources_;
  std::atomic<bool> cleaned_up_{false};
  // Set once the program ends its web processes on its way out; on the UI thread.
  bool ending_ = false;
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};
  unsigned popup_count_ = 0;
  // The desktop's token for the next window brought forward; on the UI thread.
  std::string activation_token_;
  std::mutex clean_up_mutex_;
  std::vector<std::function<void()>> clean_ups_;

  // Dialogs that wait for an answer; the clean-up declines the rest.
  DialogWaiters dialog_waiters_;
};

}  // namespace shell::gtk
