// The dialog facility's commands: message dialogs that pages show, answered without a waiting
// thread.
#include "shell/facilities/dialog/dialog_commands.h"

#include "shell/dialog.h"

namespace shell::dialog {

namespace {

using channel::CommandContext;
using channel::fail;
using channel::optional_text;
using channel::text_argument;

// Shows a message dialog for a page without waiting on any thread: the answer comes back to
// the call when the user gives it. A window's pages have at most one dialog open at a time,
// so that a page cannot pile dialogs up in front of the user or of the program's own.
void show_dialog_for_page(const CommandContext& c, bool with_choice, bool yes_no) {
  auto message = text_argument(c.call, "message");
  if (!message) return fail(c.reply, message.message());
  const std::string& window = c.call.caller.window_label;
  if (c.page_dialogs->count(window))
    return fail(c.reply,
                "a dialog of this window's page is open already: a page may show one at a time");
  MessageDialog dialog = new_message_dialog(get_dialog_state(c.app), message.value());
  if (auto title = optional_text(c.call, "title")) dialog.title = *title;
  if (auto kind = optional_text(c.call, "kind")) {
    if (*kind == "warning")
      dialog.kind = MessageDialogKind::warning;
    else if (*kind == "error")
      dialog.kind = MessageDialogKind::error;
  }
  if (with_choice) {
    auto ok_label = optional_text(c.call, "okLabel");
    auto cancel_label = optional_text(c.call, "cancelLabel");
    if (ok_label || cancel_label) {
      dialog.buttons.kind = MessageDialogButtons::Kind::ok_cancel_custom;
      dialog.buttons.accept_label = ok_label.value_or(yes_no ? "Yes" : "OK");
      dialog.buttons.decline_label = cancel_label.value_or(yes_no ? "No" : "Cancel");
    } else {
      dialog.buttons.kind =
          yes_no ? MessageDialogButtons::Kind::yes_no : MessageDialogButtons::Kind::ok_cancel;
    }
  }
  dialog.parent = window;
  c.page_dialogs->insert(window);
  c.host.show_page_dialog(
      dialog, [open = c.page_dialogs, window, reply = c.reply, with_choice](bool answer) {
        open->erase(window);
        reply(true, with_choice ? nlohmann::json(answer) : nlohmann::json(nullptr));
      });
}

}  // namespace

void add_dialog_commands(channel::CommandRegistry& commands) {
  commands.add("dialog|message",
               [](const CommandContext& c) { show_dialog_for_page(c, false, false); });
  commands.add("dialog|confirm",
               [](const CommandContext& c) { show_dialog_for_page(c, true, false); });
  commands.add("dialog|ask", [](const CommandContext& c) { show_dialog_for_page(c, true, true); });
}

}  // namespace shell::dialog
