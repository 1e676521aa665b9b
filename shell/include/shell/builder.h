// Assembling the application: facilities in order, the program's hooks, and the run call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/shortcut.h"

namespace shell {

using SecondInstanceCallback =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;
using SetupHook = std::function<base::Result<void>(AppHandle& app)>;
using PageLoadHook = std::function<void(const Webview& webview, const PageLoadEvent& event)>;

// A facility as the builder holds it, set up in the order added.
struct Facility {
  enum class Kind { single_instance, shell, updater, global_shortcut, dialog, opener };
  Kind kind = Kind::shell;
  std::string name;
  SecondInstanceCallback on_second_instance;  // single_instance
  std::vector<HotKey> shortcuts;              // global_shortcut
  ShortcutHandler shortcut_handler;           // global_shortcut
  bool intercept_links = false;               // opener
};

Facility make_single_instance_facility(SecondInstanceCallback callback);
Facility make_shell_facility();
Facility make_updater_facility();
Facility make_global_shortcut_facility(std::vector<HotKey> shortcuts, ShortcutHandler handler);
Facility make_dialog_facility();
Facility make_opener_facility(bool intercept_links);

// What a window shows in place of a page that could not be loaded, or whose web process
// ended twice in a short time: a title, a line for each case, and the label of the link that
// loads the page again. The program gives them in its own language.
struct PageFailureTexts {
  std::string title = "The page cannot be shown";
  std::string load_failed = "The page could not be loaded.";
  std::string process_ended = "The page stopped working.";
  std::string reload = "Load it again";
};

struct AppBuilder {
  std::vector<Facility> facilities;
  SetupHook setup_hook;
  PageLoadHook page_load_hook;
  CommandHandler command_handler;
  PageFailureTexts page_failure_texts;
};

AppBuilder create_app_builder();
void add_plugin_to_builder(AppBuilder& builder, Facility facility);
void set_setup_hook(AppBuilder& builder, SetupHook hook);
void set_page_load_hook(AppBuilder& builder, PageLoadHook hook);
void set_command_handler(AppBuilder& builder, CommandHandler handler);
void set_page_failure_texts(AppBuilder& builder, PageFailureTexts texts);

enum class PageFailure { load_failed, process_ended };
// The failure page for the page at `address`, with a link that loads that address again
// (none for an empty address). Every text goes into the page escaped, as text.
std::string page_failure_html(const PageFailureTexts& texts, PageFailure failure,
                              std::string_view address);

// Builds the application and runs the event loop on the calling thread. It does not return
// while the application runs and ends the process with the exit request's code; it returns
// an error only when building the application fails (a facility's set-up, for one).
// A configured window that cannot be created, or a failing set-up hook, ends the process
// with 101 after "Failed to setup app: " and the error on standard error.
base::Result<void> run_app(AppBuilder builder, ApplicationContext context);

}  // namespace shell
