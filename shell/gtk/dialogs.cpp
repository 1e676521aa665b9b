// Native message dialogs on GTK: a GtkMessageDialog answered through its "response" signal.
#include <string>

#include "facilities.h"

namespace shell::gtk {
namespace {

// What one open dialog must still do: answer exactly once, whichever way it ends.
struct PendingAnswer {
  std::function<void(bool)> done;
  bool answered = false;
};

void answer(PendingAnswer* pending, bool value) {
  if (pending->answered) return;
  pending->answered = true;
  if (pending->done) pending->done(value);
}

bool accepts(int response) {
  return response == GTK_RESPONSE_OK || response == GTK_RESPONSE_ACCEPT ||
         response == GTK_RESPONSE_YES;
}

// Esc, the close box and Alt+F4 arrive here as GTK_RESPONSE_DELETE_EVENT: a decline.
void on_response(GtkDialog* dialog, int response, gpointer data) {
  answer(static_cast<PendingAnswer*>(data), accepts(response));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog destroyed without an answer (its parent went, the program is ending) declines,
// so that the thread waiting for it is never left waiting.
void on_destroy(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  answer(pending, false);
  delete pending;
}

GtkMessageType message_type(MessageDialogKind kind) {
  switch (kind) {
    case MessageDialogKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageDialogKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageDialogKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

const char* message_icon_name(MessageDialogKind kind) {
  switch (kind) {
    case MessageDialogKind::warning:
      return "dialog-warning";
    case MessageDialogKind::error:
      return "dialog-error";
    case MessageDialogKind::info:
      break;
  }
  return "dialog-information";
}

namespace {

// GTK 3 draws no icon for a message dialog's type: each kind is given its icon by name.
void show_kind_icon(GtkWidget* dialog, MessageDialogKind kind) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* image = gtk_image_new_from_icon_name(message_icon_name(kind), GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(image);
}

}  // namespace

void run_message_dialog(const MessageDialog& dialog, GtkWindow* parent,
                        std::function<void(bool)> done) {
  if (gdk_display_get_default() == nullptr) {
    if (done) done(false);
    return;
  }
  const MessageDialogButtons& buttons = dialog.buttons;
  const bool custom = buttons.kind == MessageDialogButtons::Kind::ok_cancel_custom &&
                      !buttons.accept_label.empty() && !buttons.decline_label.empty();
  GtkButtonsType standard = GTK_BUTTONS_OK;
  switch (buttons.kind) {
    case MessageDialogButtons::Kind::ok:
      standard = GTK_BUTTONS_OK;
      break;
    case MessageDialogButtons::Kind::yes_no:
      standard = GTK_BUTTONS_YES_NO;
      break;
    case MessageDialogButtons::Kind::ok_cancel:
    case MessageDialogButtons::Kind::ok_cancel_custom:
      standard = GTK_BUTTONS_OK_CANCEL;
      break;
  }

  // The message goes in as an argument of "%s": texts from outside are never a format.
  GtkDialogFlags flags = parent != nullptr
                             ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT)
                             : GtkDialogFlags(0);
  GtkWidget* widget =
      gtk_message_dialog_new(parent, flags, message_type(dialog.kind),
                             custom ? GTK_BUTTONS_NONE : standard, "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  show_kind_icon(widget, dialog.kind);
  if (custom) {
    // The accept button comes first, is the default and has the focus, so Enter chooses it.
    GtkWidget* accept = gtk_dialog_add_button(GTK_DIALOG(widget), buttons.accept_label.c_str(),
                                              GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(widget), buttons.decline_label.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
    gtk_widget_grab_focus(accept);
  } else {
    gtk_dialog_set_default_response(
        GTK_DIALOG(widget),
        buttons.kind == MessageDialogButtons::Kind::yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  }
  if (parent == nullptr) gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);

  auto* pending = new PendingAnswer{std::move(done)};
  g_signal_connect(widget, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), pending);
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace shell::gtk
