// The GTK runtime's facility calls: message dialogs shown on the UI thread, awaited from
// workers or answered to a page's call (the engine's own alert and confirm among them), the
// tray icon and the shortcuts.
#include "facilities.h"
#include "window.h"

namespace shell::gtk {

gboolean GtkRuntime::on_script_dialog(Window& w, WebKitScriptDialog* dialog) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;  // the engine's own prompt
  MessageDialog message =
      new_message_dialog(get_dialog_state(handle()), webkit_script_dialog_get_message(dialog));
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    message.buttons.kind = MessageDialogButtons::Kind::ok_cancel;
  message.parent = w.label;
  webkit_script_dialog_ref(dialog);
  run_message_dialog(message, w.window, [dialog, type](bool accepted) {
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
      webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

void GtkRuntime::show_page_dialog(const MessageDialog& dialog, std::function<void(bool)> done) {
  GtkWindow* parent = nullptr;
  if (dialog.parent)
    if (Window* w = find(*dialog.parent)) parent = w->window;
  run_message_dialog(dialog, parent, std::move(done));
}

bool GtkRuntime::show_dialog_and_wait(const MessageDialog& dialog) {
  // Waiting on the UI thread would stop the loop that shows the dialog.
  if (on_ui_thread() || loop_ended_ || cleaned_up_) return false;
  DialogWaiters::Waiter waiter = dialog_waiters_.add();
  post_to_ui([this, dialog, settle = waiter.settle] {
    GtkWindow* parent = nullptr;
    if (dialog.parent)
      if (Window* w = find(*dialog.parent)) parent = w->window;
    run_message_dialog(dialog, parent, settle);
  });
  while (waiter.answer.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout) {
    if (loop_ended_) waiter.settle(false);
  }
  return waiter.answer.get();
}

base::Result<void> GtkRuntime::build_tray(TrayBuilder builder) {
  AppHandle app = handle();
  return on_ui<void>([app, builder = std::move(builder)]() mutable {
    return build_status_icon(app, std::move(builder));
  });
}

base::Result<void> GtkRuntime::register_global_shortcuts(std::vector<HotKey> keys,
                                                         ShortcutHandler handler) {
  AppHandle app = handle();
  return on_ui<void>([app, keys = std::move(keys), handler = std::move(handler)]() mutable {
    return grab_global_shortcuts(app, std::move(keys), std::move(handler));
  });
}

}  // namespace shell::gtk
