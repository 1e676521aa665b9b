// Native message dialogs: built on the dialog facility's state, shown from a worker thread.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"

namespace shell {

enum class MessageDialogKind { info, warning, error };

struct MessageDialogButtons {
  enum class Kind { ok, ok_cancel, yes_no, ok_cancel_custom };
  Kind kind = Kind::ok;
  std::string accept_label;   // for ok_cancel_custom
  std::string decline_label;  // for ok_cancel_custom
};

struct DialogState {
  AppHandle app;
};

struct MessageDialog {
  AppHandle app;
  std::string title;
  std::string message;
  MessageDialogKind kind = MessageDialogKind::info;
  MessageDialogButtons buttons;
  std::optional<std::string> parent;  // label of the parent window
};

DialogState get_dialog_state(const AppHandle& app);
// A dialog with the product name as title, kind information, one OK button and no parent.
MessageDialog new_message_dialog(const DialogState& state, std::string message);

// Shows the dialog through the event loop and blocks the calling thread, never the UI
// thread, until the answer: true for the OK or accept button; false for cancel or decline,
// for Esc or the close box, and when the dialog cannot be shown.
bool show_dialog_and_wait(const MessageDialog& dialog);

}  // namespace shell
