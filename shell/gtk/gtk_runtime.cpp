// The GTK runtime's life: its web context and workers, the command channel's router, the
// posting of work to the UI thread, and the exit with its clean-up.
#include "gtk_runtime.h"

#include "web_sandbox.h"
#include "window.h"

namespace shell::gtk {

namespace {

std::string env_or(const char* name, const std::string& fallback) {
  // g_getenv reads the environment under GLib's own lock.
  const char* value = g_getenv(name);
  return value && *value ? std::string(value) : fallback;
}

}  // namespace

GtkRuntime::GtkRuntime(ApplicationContext context, Hooks hooks)
    : context_(std::move(context)),
      hooks_(std::move(hooks)),
      ui_thread_(std::this_thread::get_id()) {
  const std::string& id = context_.config.appIdentifier;
  std::string home = env_or("HOME", "/tmp");
  std::string data_dir = env_or("XDG_DATA_HOME", home + "/.local/share") + "/" + id;
  std::string cache_dir = env_or("XDG_CACHE_HOME", home + "/.cache") + "/" + id;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Page content runs in the engine's sandbox wherever this machine can start it.
  enable_web_sandbox(web_context_);

  register_own_origin();

  if (context_.default_window_icon) {
    const RgbaIcon& icon = *context_.default_window_icon;
    if (icon.width > 0 && icon.height > 0 &&
        icon.pixels.size() == size_t(icon.width) * icon.height * 4) {
      default_icon_ =
          gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                   int(icon.height), int(icon.width * 4), nullptr, nullptr);
    }
  }

  workers_ = std::make_unique<WorkerPool>(WorkerPool::default_size());
}

GtkRuntime::~GtkRuntime() {
  *scheme_cell_ = nullptr;
  for (auto& weak : groups_)
    if (auto group = weak.lock()) group->runtime = nullptr;
  for (auto& [label, w] : windows_) {
    g_signal_handlers_disconnect_by_data(w->view, w.get());
    g_signal_handlers_disconnect_by_data(w->window, w.get());
  }
  if (default_icon_) g_object_unref(default_icon_);
}

bool GtkRuntime::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

GtkWindow* GtkRuntime::native_window(std::string_view label) {
  Window* w = find(label);
  return w ? w->window : nullptr;
}

GtkRuntime::Window* GtkRuntime::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkRuntime::spawn_async_task(std::function<void()> task) { workers_->push(std::move(task)); }

void GtkRuntime::post_to_ui(std::function<void()> task) {
  // An idle source is always queued, also from the UI thread itself, and sources of one
  // priority run in the order they were added.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkRuntime::exit_app(int code) {
  clean_up_before_exit();
  exit_requested_ = true;
  exit_code_ = code;
  if (on_ui_thread()) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return;
  }
  post_to_ui([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void GtkRuntime::add_clean_up(std::function<void()> step) {
  std::lock_guard lock(clean_up_mutex_);
  clean_ups_.push_back(std::move(step));
}

void GtkRuntime::clean_up_before_exit() {
  if (cleaned_up_.exchange(true)) return;
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(clean_up_mutex_);
    steps.swap(clean_ups_);
  }
  for (auto& step : steps) step();
  // Nobody waits for a dialog that the ending loop will never answer.
  std::lock_guard lock(dialogs_mutex_);
  for (auto& promise : waiting_dialogs_) promise->set_value(false);
  waiting_dialogs_.clear();
}

}  // namespace shell::gtk
