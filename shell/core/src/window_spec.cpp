// The configured window record reduced to what a backend applies.
#include "shell/window_spec.h"

#include "shell/own_origin.h"

namespace shell {

base::Result<WindowSpec> spec_from_settings(const config::WindowSettings& s,
                                            const config::ApplicationConfig& config) {
  // The program's own pages are served at the custom-scheme origin, unless the build names
  // an address that serves them instead.
  base::Url app_origin = base::Url::parse(std::string(kAssetOrigin) + "/").value();
  if (auto* served = std::get_if<base::Url>(&config.assetSourceDir)) app_origin = *served;
  auto start = config::window_start_address(s.url, app_origin);
  if (!start) return start.error();

  WindowSpec spec;
  spec.label = s.label;
  spec.url = start->href();
  spec.title = s.title;
  spec.width = s.width;
  spec.height = s.height;
  if (s.has_position()) {
    spec.x = s.x;
    spec.y = s.y;
  }
  spec.min_width = s.minWidth;
  spec.min_height = s.minHeight;
  spec.max_width = s.maxWidth;
  spec.max_height = s.maxHeight;
  spec.center = s.center;
  if (s.theme) spec.dark = *s.theme == config::Theme::dark;
  spec.resizable = s.resizable;
  spec.maximizable = s.maximizable;
  spec.minimizable = s.minimizable;
  spec.closable = s.closable;
  spec.visible = s.visible;
  spec.focus = s.focus;
  spec.decorations = s.decorations;
  spec.fullscreen = s.fullscreen;
  spec.maximized = s.maximized;
  spec.always_on_top = s.alwaysOnTop;
  spec.skip_taskbar = s.skipTaskbar;
  spec.parent = s.parent;
  spec.user_agent = s.userAgent;
  spec.javascript_disabled = s.javascriptDisabled;
  spec.zoom_hotkeys = s.zoomHotkeysEnabled;
  return spec;
}

}  // namespace shell
