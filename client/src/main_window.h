// The main window as the program's handlers name it, and the script that reloads its page.
#pragma once

#include <string_view>

namespace client {

inline constexpr std::string_view kMainWindowLabel = "main";
// A statement with a carriage return and a line feed, as the tray's refresh and the login
// callback hand it to the page.
inline constexpr std::string_view kReloadScript = "window.location.reload();\r\n";

}  // namespace client
