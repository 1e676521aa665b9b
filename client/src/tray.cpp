// The tray icon and menu: building them once, and carrying out menu commands and icon clicks.
#include "client/src/tray.h"

#include <array>
#include <vector>

#include "client/src/app_update.h"
#include "client/src/deployment.h"
#include "client/src/mute_help.h"
#include "shell/process.h"

namespace client {
namespace {

// The menu shows its items in this order, whatever the order in which they were made.
constexpr std::array<std::string_view, 8> kDisplayOrder{
    menu_id::kOfficialWebsite, menu_id::kContactUs, menu_id::kFullScreen, menu_id::kMute,
    menu_id::kRefresh,         menu_id::kHelp,      menu_id::kVersion,    menu_id::kQuit};

base::Result<shell::MenuItem> make_item(const shell::AppHandle& app, std::string_view id,
                                        std::string label) {
  return shell::new_menu_item(app, std::string(id), std::move(label), true, std::nullopt);
}

// Opens an address in the desktop's default program for it. The address is the opener's one
// argument, so nothing in it is read by a shell.
void open_in_default_program(const shell::AppHandle& app, std::string address) {
  shell::ProcessCommand command = shell::new_process_command(shell::kDefaultProgramOpener);
  shell::add_process_argument(command, std::move(address));
  (void)shell::spawn_process(app, command);
}

void enter_full_screen(const shell::AppHandle& app) {
  auto main = shell::get_webview_window(app, kMainWindowLabel);
  if (!main) return;
  auto maximizable = shell::is_window_maximizable(*main);
  if (maximizable.ok() && maximizable.value()) (void)shell::set_window_full_screen(*main, true);
}

void mute_main_window(const shell::AppHandle& app) {
  auto main = shell::get_webview_window(app, kMainWindowLabel);
  if (!main) return;
  (void)shell::with_native_webview(*main, toggle_mute);
}

void reload_main_window(const shell::AppHandle& app) {
  auto main = shell::get_webview_window(app, kMainWindowLabel);
  if (!main) return;
  (void)shell::run_script_in_page(*main, std::string(kReloadScript));
}

}  // namespace

std::string version_label(const base::SemVer& version) {
  return "版本 " + version.to_string() + "(检查更新)";
}

std::string official_site_url(std::string_view service_host) {
  return "https://" + std::string(service_host) + "/";
}

std::string customer_service_url(std::string_view service_host) {
  return "https://" + std::string(service_host) + "/service/";
}

base::Result<void> create_tray(const shell::AppHandle& app) {
  const shell::PackageIdentity& package = shell::package_info(app);

  struct ItemSpec {
    std::string_view id;
    std::string label;
  };
  const ItemSpec specs[] = {
      {menu_id::kFullScreen, "全屏模式"},
      {menu_id::kMute, "静音模式"},
      {menu_id::kRefresh, "刷新"},
      {menu_id::kOfficialWebsite, "Velmora官网"},
      {menu_id::kContactUs, "客服中心"},
      {menu_id::kHelp, "使用帮助"},
      {menu_id::kVersion, version_label(package.package_version)},
      {menu_id::kQuit, "退出"},
  };
  std::vector<shell::MenuItem> made;
  for (const ItemSpec& spec : specs) {
    auto item = spec.id == menu_id::kMute
                    ? shell::new_check_menu_item(app, std::string(spec.id), spec.label, true, false,
                                                 std::nullopt)
                    : make_item(app, spec.id, spec.label);
    if (!item) return item.error();
    made.push_back(std::move(item.value()));
  }

  std::vector<shell::MenuItem> ordered;
  for (std::string_view id : kDisplayOrder) {
    for (auto& item : made) {
      if (item.id == id) ordered.push_back(std::move(item));
    }
  }
  auto menu = shell::new_menu_with_items(app, std::move(ordered));
  if (!menu) return menu.error();

  shell::TrayBuilder builder = shell::new_tray_builder_with_id(std::string(kTrayId));
  shell::set_tray_tooltip(builder, std::string(package.package_description));
  // Without a default window icon the tray still comes up, only without an image.
  if (const auto& icon = shell::app_context(app).default_window_icon)
    shell::set_tray_icon(builder, shell::clone_image(*icon));
  shell::set_tray_menu(builder, std::move(menu.value()));
  shell::set_tray_menu_on_left_click(builder, false);
  shell::set_tray_menu_handler(builder, on_tray_menu_event);
  shell::set_tray_icon_handler(builder, on_tray_icon_event);
  // A tray that cannot be shown leaves the program running without one; it is not a failed
  // start, so the outcome is not examined.
  (void)shell::build_tray_icon(std::move(builder), app);
  return base::ok();
}

void on_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event) {
  const std::string& id = event.id;
  if (id == menu_id::kOfficialWebsite) {
    open_in_default_program(app, official_site_url(deployment::portal_service_host()));
  } else if (id == menu_id::kContactUs) {
    open_in_default_program(app, customer_service_url(deployment::portal_service_host()));
  } else if (id == menu_id::kFullScreen) {
    enter_full_screen(app);
  } else if (id == menu_id::kMute) {
    mute_main_window(app);
  } else if (id == menu_id::kRefresh) {
    reload_main_window(app);
  } else if (id == menu_id::kHelp) {
    shell::spawn_async_task(app,
                            [task_app = shell::clone_app_handle(app)] { show_help(task_app); });
  } else if (id == menu_id::kVersion) {
    shell::spawn_async_task(
        app, [task_app = shell::clone_app_handle(app)] { check_update_from_tray(task_app); });
  } else if (id == menu_id::kQuit) {
    shell::exit_app(app, 0);
  }
}

void on_tray_icon_event(const shell::TrayIcon& icon, const shell::TrayIconEvent& event) {
  using Event = shell::TrayIconEvent;
  if (event.kind != Event::Kind::Click || event.button != Event::Button::Left ||
      event.button_state != Event::ButtonState::Up)
    return;
  // Every window comes back; failures are ignored so that one gone window does not keep the
  // others hidden.
  for (const auto& [label, window] : shell::list_webview_windows(icon.app)) {
    (void)shell::show_window(window);
    if (label == kMainWindowLabel) {
      (void)shell::unminimize_window(window);
      (void)shell::show_window(window);
      (void)shell::set_window_focus(window);
    }
  }
}

}  // namespace client
