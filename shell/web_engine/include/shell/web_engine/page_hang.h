// What a window does about a page whose web process stops answering: a notice that offers to
// wait or to load the page again, and a reload (from the notice, the keyboard or the tray) that
// ends the hung process first, since a process that does not answer never takes the reload.
#pragma once

#include <chrono>
#include <string_view>

namespace shell::web_engine {

// How long a check of a web process waits for its answer, as long as the engine waits before
// it calls a process unresponsive; and how long "wait" waits before it asks again.
inline constexpr auto kAnswerBound = std::chrono::seconds(3);
inline constexpr auto kWaitAgain = std::chrono::seconds(10);

enum class HangStep {
  nothing,
  show_notice,
  hide_notice,
  // End the web process: its end loads the page again in a new one.
  end_process,
  // Load the page again and check that the process answers within kAnswerBound.
  reload_and_check,
};

// One window's view of its web process. The engine says when the process stops and starts
// answering, but only once something waits for an answer (an input event, for one); the
// window's own checks (an engine call that answers) cover what the engine cannot see: a
// reload that a hung process never takes, and a window left behind by a closed one that
// shared its process.
class HangWatch {
 public:
  // The engine's word, or the answer to a check, on whether the process answers.
  HangStep on_responsive(bool responsive);
  // A check went unanswered for kAnswerBound; `after_reload` when a reload asked for it.
  HangStep on_unanswered(bool after_reload);
  // The page is asked for again: by the notice, a key or the tray's refresh.
  HangStep on_reload_asked();
  // The user chose to wait; and the wait is over.
  HangStep on_wait();
  HangStep on_wait_over();
  // The web process ended: the page starts afresh in a new one.
  HangStep on_process_ended();

  bool hung() const { return hung_; }

 private:
  bool hung_ = false;
  bool waiting_ = false;
};

// Whether a script only loads its page again, as the tray's refresh and the login callback
// send it: "window.location.reload();" or "location.reload()", with or without its semicolon
// and white space around. Such a script cannot run in a page whose process does not answer.
bool is_page_reload_script(std::string_view script);

}  // namespace shell::web_engine
