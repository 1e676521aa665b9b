// What a window is made from, whether the configuration or a page asked for it: the values
// a backend applies.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "shell/config/app_config.h"
#include "shell/config/window_settings.h"

namespace shell {

// What a window is made from: the configured record or a page's request, both reduced to
// the values the backend applies.
struct WindowSpec {
  std::string label;
  std::string url;
  std::string title;
  double width = config::kDefaultWindowWidth;
  double height = config::kDefaultWindowHeight;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  std::optional<bool> dark;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  std::optional<std::string> parent;
  // The window whose web view's web process serves this window's page too; none for a web
  // process of its own.
  std::optional<std::string> web_process_of;
  std::optional<std::string> user_agent;
  bool javascript_disabled = false;
  bool zoom_hotkeys = false;
};

// The configured window record as a spec; fails for an address the shell does not open.
base::Result<WindowSpec> spec_from_settings(const config::WindowSettings& settings,
                                            const config::ApplicationConfig& config);

}  // namespace shell
