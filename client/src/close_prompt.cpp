// The close prompt of the main window: refusing the close, asking on a thread of its own, and
// carrying out the answer.
#include "client/src/close_prompt.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "client/src/tray.h"
#include "shell/dialog.h"

namespace client {

void on_main_window_event(const shell::AppHandle& app, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || event.close_request == nullptr)
    return;
  // The window stays open whatever happens next, also if the prompt cannot start.
  shell::prevent_window_close(*event.close_request);
  try {
    std::thread(confirm_close, shell::clone_app_handle(app)).detach();
  } catch (const std::system_error& error) {
    // Without a prompt the user could neither keep nor leave the program in the way chosen.
    std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
    shell::exit_process(101);
  }
}

void confirm_close(const shell::AppHandle& app) {
  shell::MessageDialog dialog =
      shell::new_message_dialog(shell::get_dialog_state(app), std::string(kClosePromptMessage));
  dialog.kind = shell::MessageDialogKind::info;
  dialog.buttons.kind = shell::MessageDialogButtons::Kind::ok_cancel_custom;
  dialog.buttons.accept_label = std::string(kMinimizeToTrayLabel);
  dialog.buttons.decline_label = std::string(kQuitAppLabel);
  const bool minimize = shell::show_dialog_and_wait(dialog);

  // The windows are listed after the answer, so one opened meanwhile is included.
  auto windows = shell::list_webview_windows(app);
  if (minimize) {
    for (const auto& [label, window] : windows) (void)shell::hide_window(window);
    return;
  }
  for (const auto& [label, window] : windows) {
    if (label != kMainWindowLabel) (void)shell::close_window(window);
  }
  shell::exit_app(app, 0);
}

}  // namespace client
