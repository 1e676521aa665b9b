// The facility operations the program calls: dialogs, shortcuts, tray and processes.
#include <fstream>

#include "shell/dialog.h"
#include "shell/process.h"
#include "shell/runtime.h"
#include "shell/shortcut.h"
#include "shell/tray.h"

namespace shell {

DialogState get_dialog_state(const AppHandle& app) { return DialogState{app}; }

MessageDialog new_message_dialog(const DialogState& state, std::string message) {
  MessageDialog dialog{state.app, {}, {}, MessageDialogKind::info, {}, std::nullopt};
  dialog.title = package_info(state.app).product_name;
  dialog.message = std::move(message);
  return dialog;
}

bool show_dialog_and_wait(const MessageDialog& dialog) {
  return dialog.app.runtime().show_dialog_and_wait(dialog);
}

GlobalShortcutState get_global_shortcut_state(const AppHandle& app) {
  return GlobalShortcutState{app};
}

base::Result<void> register_global_shortcuts(const GlobalShortcutState& state,
                                             std::vector<HotKey> keys, ShortcutHandler handler) {
  return state.app.runtime().register_global_shortcuts(std::move(keys), std::move(handler));
}

base::Result<MenuItem> new_menu_item(const AppHandle&, std::string id, std::string label,
                                     bool enabled, std::optional<std::string> accelerator) {
  MenuItem item;
  item.id = std::move(id);
  item.label = std::move(label);
  item.enabled = enabled;
  item.accelerator = std::move(accelerator);
  return item;
}

base::Result<MenuItem> new_check_menu_item(const AppHandle&, std::string id, std::string label,
                                           bool enabled, bool checked,
                                           std::optional<std::string> accelerator) {
  MenuItem item;
  item.id = std::move(id);
  item.label = std::move(label);
  item.enabled = enabled;
  item.checkable = true;
  item.checked = checked;
  item.accelerator = std::move(accelerator);
  return item;
}

base::Result<Menu> new_menu_with_items(const AppHandle&, std::vector<MenuItem> items) {
  return Menu{std::move(items)};
}

TrayBuilder new_tray_builder_with_id(std::string id) {
  TrayBuilder builder;
  builder.id = std::move(id);
  return builder;
}
void set_tray_tooltip(TrayBuilder& b, std::string tooltip) { b.tooltip = std::move(tooltip); }
void set_tray_icon(TrayBuilder& b, RgbaIcon icon) {
  // An image whose pixel count does not fit its size cannot become a native icon: the
  // builder then keeps no image.
  if (!is_well_formed(icon)) {
    b.icon.reset();
    return;
  }
  b.icon = std::move(icon);
}
void set_tray_menu(TrayBuilder& b, Menu menu) { b.menu = std::move(menu); }
void set_tray_menu_on_left_click(TrayBuilder& b, bool on) { b.menu_on_left_click = on; }
void set_tray_menu_handler(TrayBuilder& b, TrayMenuHandler h) { b.menu_handler = std::move(h); }
void set_tray_icon_handler(TrayBuilder& b, TrayIconHandler h) { b.icon_handler = std::move(h); }

base::Result<TrayIcon> build_tray_icon(TrayBuilder builder, const AppHandle& app) {
  std::string id = builder.id;
  auto built = app.runtime().build_tray(std::move(builder));
  if (!built) return built.error();
  return TrayIcon{app, std::move(id)};
}

ProcessCommand new_process_command(std::string program) {
  ProcessCommand command;
  command.program = std::move(program);
  return command;
}
void add_process_argument(ProcessCommand& c, std::string arg) { c.args.push_back(std::move(arg)); }
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  // Each argument ends with a NUL, so an empty argument is an empty piece between two.
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

base::Result<void> spawn_process(const AppHandle& app, const ProcessCommand& command) {
  return app.runtime().spawn_process(command);
}

}  // namespace shell
