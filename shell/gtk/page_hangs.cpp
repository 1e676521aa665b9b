// The GTK runtime's hung pages: the engine's word on whether a view's web process answers, the
// window's own checks of it, the notice over the page that offers to wait or to load it again,
// and a reload that ends a process that does not answer.
#include <chrono>

#include "window.h"

namespace shell::gtk {

namespace {

using web_engine::HangStep;

// The notice's answers.
constexpr int kWaitResponse = 1;
constexpr int kReloadResponse = 2;

guint milliseconds(std::chrono::seconds bound) {
  return guint(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count());
}

}  // namespace

void GtkRuntime::watch_page_hangs(Window& w) {
  // The view sits in an overlay from the start, so that a notice can cover it later without
  // the view being taken out of its window.
  w.overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(w.overlay), GTK_WIDGET(w.view));
  gtk_widget_show(w.overlay);
  g_signal_connect(w.view, "notify::is-web-process-responsive",
                   G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     const bool answers = webkit_web_view_get_is_web_process_responsive(view);
                     w->runtime->take_hang_step(*w, w->hang.on_responsive(answers));
                   }),
                   &w);
}

void GtkRuntime::take_hang_step(Window& w, HangStep step) {
  switch (step) {
    case HangStep::nothing:
      break;
    case HangStep::show_notice:
      show_hang_notice(w);
      break;
    case HangStep::hide_notice:
      if (w.notice) gtk_widget_destroy(w.notice);
      w.notice = nullptr;
      break;
    case HangStep::end_process:
      // The end, which the engine reports at once, loads the page again in a new process.
      webkit_web_view_terminate_web_process(w.view);
      break;
    case HangStep::reload_and_check:
      webkit_web_view_reload(w.view);
      check_answer(w, true);
      break;
  }
}

void GtkRuntime::reload_page(Window& w) { take_hang_step(w, w.hang.on_reload_asked()); }

void GtkRuntime::run_page_script(Window& w, std::string_view script) {
  // A reload sent as a script (the tray's refresh) never runs in a page that does not answer.
  if (web_engine::is_page_reload_script(script)) return reload_page(w);
  run_script_for_effect(w.view, script, nullptr);
}

void GtkRuntime::check_answer(Window& w, bool after_reload) {
  struct Check {
    std::weak_ptr<GtkRuntime> runtime;
    std::string label;
    WebKitWebView* view;
    unsigned id;
    bool after_reload;
    // The window the check was made for, while it and its view are there and no later check
    // has replaced this one.
    Window* window(std::shared_ptr<GtkRuntime>& alive) const {
      alive = runtime.lock();
      Window* w = alive ? alive->find(label) : nullptr;
      return w && w->view == view && w->check == id ? w : nullptr;
    }
  };
  using Shared = std::shared_ptr<Check>;
  auto check =
      std::make_shared<Check>(Check{weak_from_this(), w.label, w.view, ++w.check, after_reload});
  w.check_answered = false;
  // An engine call that the web process answers, and that makes no JavaScript value here. Any
  // answer counts, also an error: a process that ended is not hung, and its end says the rest.
  webkit_web_view_can_execute_editing_command(
      w.view, WEBKIT_EDITING_COMMAND_COPY, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shared> answered(static_cast<Shared*>(data));
        (void)webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(source), result,
                                                                 nullptr);
        std::shared_ptr<GtkRuntime> alive;
        if (Window* w = (*answered)->window(alive)) {
          w->check_answered = true;
          alive->take_hang_step(*w, w->hang.on_responsive(true));
        }
      },
      new Shared(check));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, milliseconds(web_engine::kAnswerBound),
      [](gpointer data) -> gboolean {
        const Check& made = **static_cast<Shared*>(data);
        std::shared_ptr<GtkRuntime> alive;
        if (Window* w = made.window(alive); w && !w->check_answered)
          alive->take_hang_step(*w, w->hang.on_unanswered(made.after_reload));
        return G_SOURCE_REMOVE;
      },
      new Shared(check), [](gpointer data) { delete static_cast<Shared*>(data); });
}

void GtkRuntime::show_hang_notice(Window& w) {
  if (w.notice) return;
  const PageFailureTexts& texts = hooks_.page_failure;
  GtkWidget* bar = gtk_info_bar_new_with_buttons(texts.wait.c_str(), kWaitResponse,
                                                 texts.reload.c_str(), kReloadResponse, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  GtkWidget* line = gtk_label_new(texts.lines(w.kind).not_responding.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(line), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), line);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  g_signal_connect(bar, "response", G_CALLBACK(+[](GtkInfoBar*, int response, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     GtkRuntime* runtime = w->runtime;
                     if (response == kReloadResponse) return runtime->reload_page(*w);
                     if (response != kWaitResponse) return;
                     runtime->take_hang_step(*w, w->hang.on_wait());
                     // Asked again once the wait is over, if the page still does not answer then.
                     struct Waiting {
                       std::weak_ptr<GtkRuntime> runtime;
                       std::string label;
                       WebKitWebView* view;
                     };
                     g_timeout_add_full(
                         G_PRIORITY_DEFAULT, milliseconds(web_engine::kWaitAgain),
                         [](gpointer data) -> gboolean {
                           const auto& waiting = *static_cast<Waiting*>(data);
                           auto alive = waiting.runtime.lock();
                           Window* w = alive ? alive->find(waiting.label) : nullptr;
                           if (w && w->view == waiting.view)
                             alive->take_hang_step(*w, w->hang.on_wait_over());
                           return G_SOURCE_REMOVE;
                         },
                         new Waiting{runtime->weak_from_this(), w->label, w->view},
                         [](gpointer data) { delete static_cast<Waiting*>(data); });
                   }),
                   &w);
  gtk_overlay_add_overlay(GTK_OVERLAY(w.overlay), bar);
  gtk_widget_show_all(bar);
  w.notice = bar;
}

}  // namespace shell::gtk
