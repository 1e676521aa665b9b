// The tray's mute and help actions, and the mute flag: the program's only state of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/app.h"

namespace client {

inline constexpr std::string_view kHelpTitle = "使用帮助";
inline constexpr std::string_view kHelpMessage =
    "1.F11键进入全屏/Esc键取消全屏. \n 2.Alt + \u2190 返回上一页. \n 3.按Ctrl+R键刷新游戏.";

// The muted state that toggle_mute last set, or tried to set, on the main window's web view.
bool is_muted();

// Flips the mute flag and sets the web view's muted state to the new value. A failure of the
// web engine is ignored: the flag keeps its new value, and the next activation flips it back.
void toggle_mute(shell::NativeWebview& webview);

// Shows the help dialog and blocks the calling worker until it is dismissed.
void show_help(const shell::AppHandle& app);

}  // namespace client
