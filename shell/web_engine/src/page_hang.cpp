// The steps a window takes about a page whose web process does not answer.
#include "shell/web_engine/page_hang.h"

namespace shell::web_engine {

HangStep HangWatch::on_responsive(bool responsive) {
  if (responsive) {
    const bool shown = hung_ && !waiting_;
    hung_ = waiting_ = false;
    return shown ? HangStep::hide_notice : HangStep::nothing;
  }
  hung_ = true;
  return waiting_ ? HangStep::nothing : HangStep::show_notice;
}

HangStep HangWatch::on_unanswered(bool after_reload) {
  hung_ = true;
  // The user asked for the page: a process that did not take the reload is ended.
  if (after_reload) return HangStep::end_process;
  return waiting_ ? HangStep::nothing : HangStep::show_notice;
}

HangStep HangWatch::on_reload_asked() {
  waiting_ = false;
  return hung_ ? HangStep::end_process : HangStep::reload_and_check;
}

HangStep HangWatch::on_wait() {
  if (!hung_) return HangStep::nothing;
  waiting_ = true;
  return HangStep::hide_notice;
}

HangStep HangWatch::on_wait_over() {
  if (!waiting_) return HangStep::nothing;
  waiting_ = false;
  return hung_ ? HangStep::show_notice : HangStep::nothing;
}

HangStep HangWatch::on_process_ended() {
  const bool shown = hung_ && !waiting_;
  hung_ = waiting_ = false;
  return shown ? HangStep::hide_notice : HangStep::nothing;
}

bool is_page_reload_script(std::string_view script) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!script.empty() && blank(script.front())) script.remove_prefix(1);
  while (!script.empty() && blank(script.back())) script.remove_suffix(1);
  if (!script.empty() && script.back() == ';') script.remove_suffix(1);
  return script == "window.location.reload()" || script == "location.reload()";
}

}  // namespace shell::web_engine
