// The GTK runtime's life: its web context and workers, the command channel's router, the
// posting of work to the UI thread, and the exit with its clean-up.
#include "gtk_runtime.h"

#include <glib-unix.h>

#include <csignal>

#include "shell/glib/main_loop.h"
#include "shell/web_engine/data_folders.h"
#include "web_sandbox.h"
#include "window.h"

namespace shell::gtk {

namespace {

// The application's data and cache folders for the engine, made private to the user.
base::Result<web_engine::EngineFolders> private_engine_folders(const std::string& id) {
  auto folders = web_engine::engine_folders(id, web_engine::this_users_folders());
  if (!folders) return folders.error();
  for (const std::string* folder : {&folders->data, &folders->cache})
    if (auto made = web_engine::make_private_folder(*folder); !made) return made.error();
  return folders;
}

// The engine's context over those folders, with the cookies kept in the data folder, so that
// a login outlives the program (and a crash of it or of the engine's processes: the engine
// writes each cookie as it changes).
WebKitWebContext* make_web_context(const web_engine::EngineFolders& folders,
                                   const web_engine::MemoryLimits& memory) {
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                      "base-cache-directory", folders.cache.c_str(), nullptr);
  const std::string cookies = folders.data + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // Each web process is bounded, so that a page that allocates without end is ended (and goes
  // as a crash goes) before it takes the machine's memory.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, guint(memory.limit_mib));
  webkit_memory_pressure_settings_set_kill_threshold(pressure, memory.kill_threshold);
  webkit_memory_pressure_settings_set_poll_interval(pressure, double(memory.poll_interval.count()));
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  return context;
}

}  // namespace

GtkRuntime::GtkRuntime(ApplicationContext context, Hooks hooks,
                       std::optional<web_engine::MemoryLimits> memory)
    : context_(std::move(context)),
      hooks_(std::move(hooks)),
      ui_thread_(std::this_thread::get_id()),
      own_origin_(context_.asset_bundle) {
  auto folders = private_engine_folders(context_.config.appIdentifier);
  if (folders) {
    web_context_ = make_web_context(
        *folders,
        memory.value_or(web_engine::web_process_memory_limits(web_engine::this_machines_memory())));
    // Page content runs in the engine's sandbox wherever this machine can start it.
    enable_web_sandbox(web_context_, folders->data);
    own_origin_.register_in(web_context_);
  } else {
    // Windows cannot show pages then: creating the first one says why.
    engine_unusable_ = "the web engine cannot start: " + folders.message();
  }

  if (context_.default_window_icon) {
    const RgbaIcon& icon = *context_.default_window_icon;
    if (is_well_formed(icon)) {
      default_icon_ =
          gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                   int(icon.height), int(icon.width * 4), nullptr, nullptr);
    }
  }

  workers_ = std::make_unique<WorkerPool>(WorkerPool::default_size());

  // A request to end from outside (SIGTERM as the desktop session ends, SIGHUP, SIGINT) does
  // the clean-up first, which ends the web processes, and then ends the program as the signal
  // would have.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    signal_sources_.push_back(g_unix_signal_add_full(
        G_PRIORITY_HIGH, signal,
        [](gpointer data) -> gboolean {
          auto* ending = static_cast<std::pair<GtkRuntime*, int>*>(data);
          ending->first->clean_up_before_exit();
          std::signal(ending->second, SIG_DFL);
          std::raise(ending->second);
          return G_SOURCE_REMOVE;
        },
        new std::pair<GtkRuntime*, int>(this, signal),
        [](gpointer data) { delete static_cast<std::pair<GtkRuntime*, int>*>(data); }));
  }
}

GtkRuntime::~GtkRuntime() {
  for (guint source : signal_sources_) g_source_remove(source);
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
  glib::post_to_main_loop(std::move(task));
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
  end_web_processes();
  // Nobody waits for a dialog that the ending loop will never answer.
  dialog_waiters_.decline_rest();
}

void GtkRuntime::end_web_processes() {
  // A web process ends by itself once the program's connection to it closes, but one that is
  // stopped or spinning never sees that: each is ended here, before the program ends.
  (void)on_ui<void>([this]() -> base::Result<void> {
    ending_ = true;
    for (auto& [label, w] : windows_) webkit_web_view_terminate_web_process(w->view);
    return base::ok();
  });
}

}  // namespace shell::gtk
