// The settings of one window and its web view, with the JSON text form that pages send.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "base/result.h"
#include "base/url.h"

namespace shell::config {

// The title of a window whose settings name none.
inline constexpr std::string_view kDefaultWindowTitle = "App";
// The size of a window that names none, pop-ups included.
inline constexpr double kDefaultWindowWidth = 800;
inline constexpr double kDefaultWindowHeight = 600;

// An absolute http or https address.
struct ExternalAddress {
  base::Url url;
  friend bool operator==(const ExternalAddress&, const ExternalAddress&) = default;
};
// A relative path naming one of the program's own pages.
struct AppPage {
  std::string path;
  friend bool operator==(const AppPage&, const AppPage&) = default;
};
// An absolute address with any other scheme.
struct OtherSchemeAddress {
  base::Url url;
  friend bool operator==(const OtherSchemeAddress&, const OtherSchemeAddress&) = default;
};
using WindowAddress = std::variant<ExternalAddress, AppPage, OtherSchemeAddress>;

// Parses the text as an absolute URL: http and https are external, other schemes are
// other-scheme addresses, and a text that does not parse is a page path.
WindowAddress classify_window_address(std::string_view text);

// Whether a window can open the address: a data address is refused.
base::Result<void> check_start_address(const WindowAddress& address);

// The address a web view opens: external and other-scheme addresses as they are (a data
// address is refused), a page path resolved against the origin of the program's own pages,
// "index.html" being that origin itself.
base::Result<base::Url> window_start_address(const WindowAddress& address,
                                             const base::Url& app_origin);

enum class Theme { light, dark };
enum class TitleBarStyle { standard, transparent, overlay };

struct OverflowMargin {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const OverflowMargin&, const OverflowMargin&) = default;
};
using OverflowGuard = std::variant<bool, OverflowMargin>;

struct LogicalPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};

// Red, green, blue and alpha.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

enum class ThrottlingPolicy { disabled, suspend, throttle };

// One window: the fields in key order; sizes and positions in logical pixels. The window
// effects ("effects", "state", "radius", "color") are kept as the JSON object given, as
// nothing on this platform applies them.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WindowAddress url = AppPage{"index.html"};
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = kDefaultWindowWidth;
  double height = kDefaultWindowHeight;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<OverflowGuard> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = std::string(kDefaultWindowTitle);
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::standard;
  std::optional<LogicalPoint> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<nlohmann::json> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<base::Url> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Color> backgroundColor;
  std::optional<ThrottlingPolicy> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;

  // The position counts only when both coordinates are given.
  bool has_position() const { return x.has_value() && y.has_value(); }

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// The keys of the text form in field order, each with its aliases (54 fields, 83 names).
std::span<const base::json::Field> window_settings_fields();

// Reads the text form: a JSON object whose keys are all optional; unknown names, fields given
// twice (also under a key and its alias) and values of the wrong kind are errors. When a value
// is refused, `failed_key` (if given) receives the key of its field.
base::Result<WindowSettings> read_window_settings(std::string_view json_text);
base::Result<WindowSettings> read_window_settings(const base::json::Entries& entries,
                                                  std::string_view* failed_key = nullptr);

}  // namespace shell::config
