// What the files of the GTK runtime share: a window as the runtime keeps it, the group of
// views behind one script manager, the signal handlers, and the posting of operations.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "gtk_runtime.h"

namespace shell::gtk {

// The script world of the bridge, where pages cannot reach, and the name of its handler.
inline constexpr const char* kBridgeWorld = "velmora-bridge";
inline constexpr const char* kChannelHandler = "velmora";
// The folder of the channel's web-process extension, relative to the program's own folder:
// the build lays it out as the installation does.
inline constexpr const char* kExtensionFolderFromProgram = VELMORA_EXTENSION_FOLDER_FROM_PROGRAM;

struct GtkRuntime::ViewGroup {
  GtkRuntime* runtime = nullptr;
  // The labels of the views that share one user-content manager: the view it was made for,
  // and the views the engine made for its window.open calls.
  std::vector<std::string> labels;
};

struct GtkRuntime::Window {
  std::string label;
  GtkRuntime* runtime = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<ViewGroup> group;
  std::vector<WindowEventHandler> listeners;
  bool maximizable = true;
  bool full_screen = false;
  // Minimised as the window manager last said, or restored as asked since then: a restore is
  // answered by the manager only later, and a focus request right after it must see it.
  // Wayland's compositors never say it: there a window counts as not minimised.
  bool minimized = false;
  // A window the engine made for a link with a target: its geometry is the engine's default.
  bool from_link = false;
  // Made because a page asked, through the page API or the engine's window.open.
  bool page_made = false;
  // Whether its web process is the games' or one that no game shares.
  web_engine::ProcessKind process_kind = web_engine::ProcessKind::own;
  // Window managers maximise only resizable windows: a maximise asked for while the window
  // is fixed in size is carried out when it becomes resizable.
  bool maximize_when_resizable = false;
  // Which texts its failure page and notice take.
  WindowKind kind = WindowKind::popup;
  // The ends of the view's web processes, which decide whether its page loads again.
  web_engine::ProcessEnds process_ends;
  // Whether the view's web process answers; the overlay over the view that shows the notice
  // while it does not, and the notice; the last check of the process and whether it answered.
  web_engine::HangWatch hang;
  GtkWidget* overlay = nullptr;
  GtkWidget* notice = nullptr;
  unsigned check = 0;
  bool check_answered = false;
  // The page load under way, and whether its document has come in full.
  unsigned load = 0;
  bool document_done = false;
  // Whether a page load has ended in the window yet, and the tasks that wait for that; each
  // runs once, by the load or by its bound.
  bool first_load_ended = false;
  std::vector<std::shared_ptr<std::function<void()>>> after_first_load;
  // The address that the failure page stands in for, while it loads and while it shows.
  std::optional<std::string> failure_loading;
  std::optional<std::string> failed_address;
};

// A JSON value as text; text that is not UTF-8 is replaced rather than thrown over, as a
// reply must always go out.
std::string json_text(const nlohmann::json& value);
// Brings a window forward with a real server time, which window managers' focus rules want,
// and with the desktop's activation token where one was handed over.
void present(GtkWindow* window, const std::string& activation_token = {});
// Runs a script in a view's main frame, in the page's world or in the named one, for its
// effect alone. The engine turns every result into a value of a JavaScript context in this
// process, and the first result makes that context: a whole JavaScript machine of some MiB
// that nothing here would ever use. A call whose cancellable is cancelled still runs its
// script, and hands back no result.
void run_script_for_effect(WebKitWebView* view, std::string_view script, const char* world);

base::Error no_window(std::string_view label);
base::Error loop_gone();

template <class T>
base::Result<T> GtkRuntime::on_ui(std::function<base::Result<T>()> op) {
  if (on_ui_thread()) return op();
  if (loop_ended_) return loop_gone();
  auto promise = std::make_shared<std::promise<base::Result<T>>>();
  auto future = promise->get_future();
  post_to_ui([promise, op = std::move(op)] { promise->set_value(op()); });
  // The loop may end before it takes the request; the wait must end then too.
  while (future.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
    if (loop_ended_) return loop_gone();
  }
  return future.get();
}

template <class T>
base::Result<T> GtkRuntime::with_window(std::string_view label,
                                        std::function<base::Result<T>(Window&)> op) {
  std::string name(label);
  return on_ui<T>([this, name, op = std::move(op)]() -> base::Result<T> {
    Window* w = find(name);
    if (!w) return no_window(name);
    return op(*w);
  });
}

}  // namespace shell::gtk
