// A real web view on the test's display and a page server on loopback, for tests of page scripts.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/page_server.h"
#include "tests/support/wait.h"

namespace engine_tests {

using test_support::kHoldMark;
using test_support::PageServer;

// How long any one wait may take. Generous, since a loaded machine can be slow; a wait that
// runs out is a failure, never a retry.
constexpr std::chrono::milliseconds kWait = test_support::kPatience;

// Starts GTK once for the process; every test calls it before it makes a widget.
void init_engine();

// Which page scripts one page load runs, in order, at each phase.
struct LoadPlan {
  std::vector<std::string_view> at_started;
  std::vector<std::string_view> at_finished;
};

// A shown window holding one web view. Before each document's own scripts, the view puts in
// a recording stand-in for the page-side API (`window.__VELMORA__`), so that tests read back
// exactly what the page scripts asked of it.
class EngineView {
 public:
  explicit EngineView(PageServer& server);
  ~EngineView();
  EngineView(const EngineView&) = delete;
  EngineView& operator=(const EngineView&) = delete;

  // Loads the server's page at `path` and runs the plan's scripts as the page-load hook
  // hands them to the engine: the started ones at commit, while the document still loads
  // (the server holds the response open until they have run), the finished ones when the
  // load has finished. Failures, script errors included, are test failures.
  void load(const std::string& path, const LoadPlan& plan = {});

  // Hands `script` to the engine in the main frame, as the hook does, and waits for its
  // outcome: empty, or the error text.
  std::string run_script(std::string_view script);

  // The value of a page expression, through JSON.
  nlohmann::json eval(const std::string& expression);

  // Every call made of the stand-in API so far, once the page's queued tasks have run.
  // Values without a JSON form are texts: "<NaN>", "<undefined>".
  nlohmann::json calls();

  // Waits until the page has posted `text` with window.webkit.messageHandlers.probe, since
  // the last load or the last wait that took the same text.
  bool wait_for_probe(const std::string& text);

  // Clicks the centre of the first element matching `selector` with the real pointer
  // (button 1 left, 3 right), `count` times in a row.
  void click(const std::string& selector, int button, int count = 1);

  // Counters of what the engine did on its own: context menus it was about to show,
  // navigations of the main frame it asked for (each refused, so that the page stays), and
  // windows it asked to create for window.open (each refused).
  int context_menus() const { return context_menus_; }
  int navigations() const { return navigations_; }
  int created_views() const { return created_views_; }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_probe(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                       gpointer self);
  // Runs `body` as an async function and waits for its text result.
  std::string call_async(const std::string& body);

  PageServer& server_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::vector<WebKitLoadEvent> events_;
  std::vector<std::string> probes_;
  // While a load is under way, main-frame navigations to this address are let through.
  std::string loading_url_;
  int context_menus_ = 0;
  int navigations_ = 0;
  int created_views_ = 0;
};

}  // namespace engine_tests
