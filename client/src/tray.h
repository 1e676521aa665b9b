// The notification-area icon, its menu of eight commands, and the handlers of both.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/semver.h"
#include "client/src/main_window.h"
#include "shell/app.h"
#include "shell/tray.h"

namespace client {

inline constexpr std::string_view kTrayId = "tray";

// Menu item ids; events are matched against them byte for byte.
namespace menu_id {
inline constexpr std::string_view kOfficialWebsite = "official_website";
inline constexpr std::string_view kContactUs = "contact_us";
inline constexpr std::string_view kFullScreen = "full_screen";
inline constexpr std::string_view kMute = "mute";
inline constexpr std::string_view kRefresh = "refresh";
inline constexpr std::string_view kHelp = "help";
inline constexpr std::string_view kVersion = "version";
inline constexpr std::string_view kQuit = "quit";
}  // namespace menu_id

// "版本 <version>(检查更新)", with the version in its full text form.
std::string version_label(const base::SemVer& version);
std::string official_site_url(std::string_view service_host);
std::string customer_service_url(std::string_view service_host);

// Builds the menu and the icon and installs the handlers. Fails only when a menu item or the
// menu cannot be made; an icon that cannot be built is not an error.
base::Result<void> create_tray(const shell::AppHandle& app);

void on_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event);
void on_tray_icon_event(const shell::TrayIcon& icon, const shell::TrayIconEvent& event);

}  // namespace client
