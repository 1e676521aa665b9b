// The web view, page server and waits that the page-script engine tests share.
#include "engine_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine_test_scripts.h"

namespace engine_tests {
namespace {

// What one asynchronous script call came to.
struct Outcome {
  bool done = false;
  std::string value;
  std::string error;
};

// The text form of a script's value: strings as they are, the rest as JSON.
std::string text_of(JSCValue* value) {
  char* text =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Records what a finished evaluation gave: its value as text, or its error.
void record(std::unique_ptr<std::shared_ptr<Outcome>> holder, JSCValue* value, GError* error) {
  Outcome& outcome = **holder;
  if (value) {
    outcome.value = text_of(value);
    g_object_unref(value);
  } else {
    outcome.error = error ? error->message : "no value";
  }
  if (error) g_error_free(error);
  outcome.done = true;
}

void evaluated(GObject* object, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
  record(std::unique_ptr<std::shared_ptr<Outcome>>(static_cast<std::shared_ptr<Outcome>*>(data)),
         value, error);
}

void called(GObject* object, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object),
                                                                          result, &error);
  record(std::unique_ptr<std::shared_ptr<Outcome>>(static_cast<std::shared_ptr<Outcome>*>(data)),
         value, error);
}

// Hands a script to the engine the way the page-load hook does: the main frame, the page's
// own script world, no source address.
std::shared_ptr<Outcome> start_script(WebKitWebView* view, std::string_view script) {
  auto outcome = std::make_shared<Outcome>();
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, evaluated,
                                      new std::shared_ptr<Outcome>(outcome));
  return outcome;
}

std::string first_line(std::string_view script) {
  return std::string(script.substr(0, script.find('\n')));
}

}  // namespace

void init_engine() {
  static bool started = [] {
    gtk_init(nullptr, nullptr);
    return true;
  }();
  (void)started;
}

EngineView::EngineView(PageServer& server) : server_(server) {
  init_engine();
  content_ = webkit_user_content_manager_new();
  auto recorder = engine_tests::scripts::kRecorder;
  WebKitUserScript* stand_in =
      webkit_user_script_new(std::string(recorder).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, stand_in);
  webkit_user_script_unref(stand_in);
  g_signal_connect(content_, "script-message-received::probe", G_CALLBACK(&EngineView::on_probe),
                   this);
  webkit_user_content_manager_register_script_message_handler(content_, "probe");

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content_, nullptr));
  g_object_unref(context);
  // Page errors go to the test's log, where a failure shows them.
  g_object_set(webkit_web_view_get_settings(view_), "enable-write-console-messages-to-stdout", TRUE,
               nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&EngineView::on_load_changed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&EngineView::on_context_menu), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&EngineView::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&EngineView::on_create), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
}

EngineView::~EngineView() {
  gtk_widget_destroy(window_);
  g_object_unref(content_);
  // Let the engine take in the window's end before the next test makes its own.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void EngineView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  static_cast<EngineView*>(self)->events_.push_back(event);
}

gboolean EngineView::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                     WebKitHitTestResult*, gpointer self) {
  ++static_cast<EngineView*>(self)->context_menus_;
  return TRUE;  // counted, never shown: an open menu would take the pointer.
}

gboolean EngineView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self_data) {
  auto* self = static_cast<EngineView*>(self_data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !self->loading_url_.empty()) return FALSE;
  // Outside a load every navigation is one the page asked for: count it and keep the page.
  ++self->navigations_;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* EngineView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self) {
  ++static_cast<EngineView*>(self)->created_views_;
  return nullptr;
}

void EngineView::on_probe(WebKitUserContentManager*, WebKitJavascriptResult* result,
                          gpointer self) {
  static_cast<EngineView*>(self)->probes_.push_back(
      text_of(webkit_javascript_result_get_js_value(result)));
}

void EngineView::load(const std::string& path, const LoadPlan& plan) {
  events_.clear();
  probes_.clear();
  loading_url_ = server_.url(path);
  if (!plan.at_started.empty()) server_.hold(path);
  webkit_web_view_load_uri(view_, loading_url_.c_str());

  std::vector<std::pair<std::string_view, std::shared_ptr<Outcome>>> runs;
  if (!plan.at_started.empty()) {
    auto committed = [&] {
      for (auto event : events_)
        if (event == WEBKIT_LOAD_COMMITTED) return true;
      return false;
    };
    ASSERT_TRUE(test_support::loop_until(committed, kWait)) << "no commit for " << loading_url_;
    ASSERT_TRUE(server_.holding()) << "the page was not held open: " << loading_url_;
    for (auto script : plan.at_started) runs.emplace_back(script, start_script(view_, script));
    // What the started scripts saw: the new document, still loading.
    auto state = start_script(view_, "location.href + ' ' + document.readyState");
    ASSERT_TRUE(test_support::loop_until([&] { return state->done; }, kWait));
    EXPECT_EQ(state->value, loading_url_ + " loading");
    for (auto& [script, started] : runs) {
      auto& outcome = started;  // clang 14 lets no lambda name a structured binding
      ASSERT_TRUE(test_support::loop_until([&] { return outcome->done; }, kWait))
          << first_line(script);
    }
    server_.release();
  }
  auto finished = [&] { return !events_.empty() && events_.back() == WEBKIT_LOAD_FINISHED; };
  ASSERT_TRUE(test_support::loop_until(finished, kWait))
      << "the load of " << loading_url_ << " did not finish";
  loading_url_.clear();

  for (auto script : plan.at_finished) runs.emplace_back(script, start_script(view_, script));
  for (auto& [script, started] : runs) {
    auto& outcome = started;  // clang 14 lets no lambda name a structured binding
    ASSERT_TRUE(test_support::loop_until([&] { return outcome->done; }, kWait))
        << first_line(script);
    EXPECT_EQ(outcome->error, "") << first_line(script);
  }
}

std::string EngineView::run_script(std::string_view script) {
  auto outcome = start_script(view_, script);
  EXPECT_TRUE(test_support::loop_until([&] { return outcome->done; }, kWait)) << first_line(script);
  return outcome->error;
}

nlohmann::json EngineView::eval(const std::string& expression) {
  auto outcome = start_script(view_, "JSON.stringify((" + expression + "))");
  EXPECT_TRUE(test_support::loop_until([&] { return outcome->done; }, kWait)) << expression;
  EXPECT_EQ(outcome->error, "") << expression;
  if (!outcome->error.empty() || outcome->value.empty()) return nullptr;
  return nlohmann::json::parse(outcome->value, nullptr, false);
}

std::string EngineView::call_async(const std::string& body) {
  auto outcome = std::make_shared<Outcome>();
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, called,
                                                 new std::shared_ptr<Outcome>(outcome));
  EXPECT_TRUE(test_support::loop_until([&] { return outcome->done; }, kWait)) << body;
  EXPECT_EQ(outcome->error, "") << body;
  return outcome->value;
}

nlohmann::json EngineView::calls() {
  // A task queued after everything the page has queued so far: promise chains started by
  // earlier calls have run out by the time it runs.
  std::string text = call_async(
      "await new Promise((resolve) => setTimeout(resolve)); "
      "return window.__recorder.dump();");
  return nlohmann::json::parse(text, nullptr, false);
}

bool EngineView::wait_for_probe(const std::string& text) {
  // The probe is taken, so that a later wait for the same text needs a new one.
  return test_support::loop_until(
      [&] {
        auto found = std::find(probes_.begin(), probes_.end(), text);
        if (found == probes_.end()) return false;
        probes_.erase(found);
        return true;
      },
      kWait);
}

void EngineView::click(const std::string& selector, int button, int count) {
  nlohmann::json centre =
      eval("(() => { const r = document.querySelector(" + nlohmann::json(selector).dump() +
           ").getBoundingClientRect(); return [Math.round(r.left + r.width / 2), "
           "Math.round(r.top + r.height / 2)]; })()");
  ASSERT_TRUE(centre.is_array()) << selector;
  int left = 0;
  int top = 0;
  GtkWidget* top_level = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  gtk_widget_translate_coordinates(GTK_WIDGET(view_), top_level, 0, 0, &left, &top);
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(top_level), &origin_x, &origin_y);
  std::string x = std::to_string(origin_x + left + centre[0].get<int>());
  std::string y = std::to_string(origin_y + top + centre[1].get<int>());
  std::string repeat = std::to_string(count);
  std::string which = std::to_string(button);
  // The server takes the pointer's move and the button presses in order, so the clicks land
  // at the new place without waiting for the move (which, with no move to make, hangs).
  const char* argv[] = {"xdotool",  "mousemove",    x.c_str(),     y.c_str(), "click",
                        "--repeat", repeat.c_str(), which.c_str(), nullptr};
  int status = 0;
  GError* error = nullptr;
  gboolean spawned = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                  nullptr, nullptr, nullptr, nullptr, &status, &error);
  ASSERT_TRUE(spawned) << (error ? error->message : "xdotool");
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "xdotool failed for " << selector;
}

}  // namespace engine_tests
