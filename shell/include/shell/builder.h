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

// What a window shows in place of its page when the page cannot be shown (the failure page),
// and over it while it does not answer (a notice), in the program's language: a set of lines
// for each kind of window, so that each fits the window it is in.
struct PageFailureLines {
  std::string title = "The page cannot be shown";
  // No connection to the page's server.
  std::string load_failed = "The page could not be loaded.";
  // The server sent no page within the bound of a page load.
  std::string no_answer = "The server does not answer.";
  // The server answered with an error and no content.
  std::string server_error = "The server could not send the page.";
  // The page's web process ended again and again.
  std::string process_ended = "The page stopped working.";
  // The notice over a page whose web process does not answer.
  std::string not_responding = "The page is not responding.";
};

// The kinds of window: made from the configuration, asked for by a page through the page
// API, or opened by a page's window.open.
enum class WindowKind { configured, page_window, popup };

struct PageFailureTexts {
  PageFailureLines configured, page_window, popup;
  // The link that loads the page again, and the notice's two answers.
  std::string reload = "Load it again";
  std::string wait = "Wait";

  const PageFailureLines& lines(WindowKind kind) const {
    return kind == WindowKind::configured    ? configured
           : kind == WindowKind::page_window ? page_window
                                             : popup;
  }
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

enum class PageFailure { load_failed, no_answer, server_error, process_ended };
// The failure page of a window of `kind` for the page at `address`, with a link that loads
// that address again (none for an empty address). Every text goes into the page escaped, as
// text.
std::string page_failure_html(const PageFailureTexts& texts, WindowKind kind, PageFailure failure,
                              std::string_view address);

// Builds the application and runs the event loop on the calling thread. It does not return
// while the application runs and ends the process with the exit request's code; it returns
// an error only when building the application fails (a facility's set-up, for one).
// A configured window that cannot be created, or a failing set-up hook, ends the process
// with 101 after "Failed to setup app: " and the error on standard error.
base::Result<void> run_app(AppBuilder builder, ApplicationContext context);

}  // namespace shell
