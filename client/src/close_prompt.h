// The prompt that a close request of the main window raises: minimise to the tray, or quit.
#pragma once

#include <string_view>

#include "shell/app.h"

namespace client {

inline constexpr std::string_view kClosePromptMessage = "确认要关闭该应用吗?";
inline constexpr std::string_view kMinimizeToTrayLabel = "最小化到系统托盘";
inline constexpr std::string_view kQuitAppLabel = "关闭应用";

// The window-event listener of "main": a close request is refused, and a prompt starts on a
// thread of its own. Every other event is ignored.
void on_main_window_event(const shell::AppHandle& app, const shell::WindowEvent& event);

// The body of a prompt thread: asks, then hides every window or closes the others and exits.
void confirm_close(const shell::AppHandle& app);

}  // namespace client
