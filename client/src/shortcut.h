// The three system-wide shortcuts on the main window: F11, Escape and Alt + Right Arrow.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"
#include "shell/shortcut.h"

namespace client {

inline constexpr shell::HotKey kFullScreenHotKey = shell::make_hot_key(0, shell::keys::kF11);
inline constexpr shell::HotKey kLeaveFullScreenHotKey =
    shell::make_hot_key(0, shell::keys::kEscape);
inline constexpr shell::HotKey kBackHotKey =
    shell::make_hot_key(shell::modifiers::kAlt, shell::keys::kArrowRight);

inline constexpr std::string_view kBackScript = "window.history.back();\r\n";

// Registers the three shortcuts in the order above with one handler; returns the facility's
// error for the first one refused.
base::Result<void> register_shortcuts(const shell::AppHandle& app);

// Carries out a pressed shortcut on the main window; releases do nothing.
void handle_shortcut(const shell::HotKey& back_hot_key, const shell::AppHandle& app,
                     const shell::HotKey& key, uint32_t id, shell::HotKeyState state);

}  // namespace client
