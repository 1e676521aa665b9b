// Window settings: the field table, the reader of the JSON text form and the main window's record.
#include "shell/config/window_settings.h"

#include <array>

namespace shell::config {

namespace {

using base::Error;
using base::Result;
using base::json::Field;
using base::json::Value;

// The key order is the field order of WindowSettings; the reader's switch follows it.
const std::array<Field, 54> kFields = {{
    {"label"},
    {"create"},
    {"url"},
    {"userAgent", {"user-agent"}},
    {"dragDropEnabled", {"drag-drop-enabled"}},
    {"center"},
    {"x"},
    {"y"},
    {"width"},
    {"height"},
    {"minWidth", {"min-width"}},
    {"minHeight", {"min-height"}},
    {"maxWidth", {"max-width"}},
    {"maxHeight", {"max-height"}},
    {"preventOverflow", {"prevent-overflow"}},
    {"resizable"},
    {"maximizable"},
    {"minimizable"},
    {"closable"},
    {"title"},
    {"fullscreen"},
    {"focus"},
    {"focusable"},
    {"transparent"},
    {"maximized"},
    {"visible"},
    {"decorations"},
    {"alwaysOnBottom", {"always-on-bottom"}},
    {"alwaysOnTop", {"always-on-top"}},
    {"visibleOnAllWorkspaces", {"visible-on-all-workspaces"}},
    {"contentProtected", {"content-protected"}},
    {"skipTaskbar", {"skip-taskbar"}},
    {"windowClassname"},
    {"theme"},
    {"titleBarStyle", {"title-bar-style"}},
    {"trafficLightPosition", {"traffic-light-position"}},
    {"hiddenTitle", {"hidden-title"}},
    {"acceptFirstMouse", {"accept-first-mouse"}},
    {"tabbingIdentifier", {"tabbing-identifier"}},
    {"additionalBrowserArgs", {"additional-browser-args"}},
    {"shadow"},
    {"windowEffects", {"window-effects"}},
    {"incognito"},
    {"parent"},
    {"proxyUrl", {"proxy-url"}},
    {"zoomHotkeysEnabled", {"zoom-hotkeys-enabled"}},
    {"browserExtensionsEnabled", {"browser-extensions-enabled"}},
    {"useHttpsScheme", {"use-https-scheme"}},
    {"devtools"},
    {"backgroundColor", {"background-color"}},
    {"backgroundThrottling", {"background-throttling"}},
    {"javascriptDisabled", {"javascript-disabled"}},
    {"allowLinkPreview", {"allow-link-preview"}},
    {"disableInputAccessoryView", {"disable-input-accessory-view", "disable_input_accessory_view"}},
}};

// Lower-cases for comparison with the ASCII names "dark", "transparent" and "overlay". Full
// Unicode lower-casing maps only one non-ASCII code point onto an ASCII letter: U+212A
// KELVIN SIGN onto "k"; every other non-ASCII code point stays non-ASCII and cannot match.
std::string lower_for_names(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (text.compare(i, 3, "\xE2\x84\xAA") == 0) {
      out += 'k';
      i += 2;
    } else {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
  }
  return out;
}

template <class T, class F>
Result<void> optional_of(const Value& v, std::optional<T>& out, F read) {
  if (v.is_null()) {
    out.reset();
    return base::ok();
  }
  auto r = read(v);
  if (!r) return r.error();
  out = std::move(r).value();
  return base::ok();
}

template <class T>
Result<void> assign(Result<T> r, T& out) {
  if (!r) return r.error();
  out = std::move(r).value();
  return base::ok();
}

Result<uint8_t> read_component(const Value& v) {
  auto n = base::json::read_u64(v, 255, "an unsigned 8-bit integer");
  if (!n) return n.error();
  return static_cast<uint8_t>(*n);
}

Result<Color> read_color(const Value& v) {
  if (v.is_string()) {
    std::string text = v.scalar().get<std::string>();
    std::string_view hex = text;
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 3 && hex.size() != 6 && hex.size() != 8)
      return Error{
          "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or "
          "#ffffffff"};
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    for (char c : hex) {
      if (digit(c) < 0)
        return Error{"Invalid hex color `" + text + "`: `" + std::string(1, c) +
                     "` is not a hexadecimal digit"};
    }
    uint8_t parts[4] = {0, 0, 0, 255};
    if (hex.size() == 3) {
      for (int i = 0; i < 3; ++i) parts[i] = static_cast<uint8_t>(digit(hex[i]) * 17);
    } else {
      for (size_t i = 0; i < hex.size() / 2; ++i)
        parts[i] = static_cast<uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
  }
  if (v.is_array()) {
    const auto& items = v.items();
    if (items.size() != 3 && items.size() != 4)
      return Error{"invalid length " + std::to_string(items.size()) +
                   ", expected a colour of 3 or 4 components"};
    uint8_t parts[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < items.size(); ++i) {
      auto c = read_component(items[i]);
      if (!c) return c.error();
      parts[i] = *c;
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
  }
  if (v.is_object()) {
    static const Field fields[] = {{"red"}, {"green"}, {"blue"}, {"alpha"}};
    uint8_t parts[4] = {0, 0, 0, 255};
    std::vector<bool> seen;
    auto r = base::json::read_record(
        v.entries(), fields, base::json::UnknownFields::refuse,
        [&](size_t i, const Value& item) -> Result<void> {
          return assign(read_component(item), parts[i]);
        },
        &seen);
    if (!r) return r.error();
    for (size_t i = 0; i < 3; ++i) {
      if (!seen[i]) return base::json::missing_field(fields[i].key);
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
  }
  return base::json::invalid_type(v, "a colour (a hex text, 3 or 4 numbers, or an object)");
}

Result<OverflowGuard> read_overflow_guard(const Value& v) {
  if (v.is_boolean()) return OverflowGuard{v.scalar().get<bool>()};
  if (!v.is_object())
    return base::json::invalid_type(v, "a boolean or an object with width and height");
  static const Field fields[] = {{"width"}, {"height"}};
  OverflowMargin margin;
  std::vector<bool> seen;
  auto r = base::json::read_record(
      v.entries(), fields, base::json::UnknownFields::refuse,
      [&](size_t i, const Value& item) -> Result<void> {
        auto n = base::json::read_u64(item, UINT32_MAX, "an unsigned 32-bit integer");
        if (!n) return n.error();
        (i == 0 ? margin.width : margin.height) = static_cast<uint32_t>(*n);
        return base::ok();
      },
      &seen);
  if (!r) return r.error();
  for (size_t i = 0; i < 2; ++i) {
    if (!seen[i]) return base::json::missing_field(fields[i].key);
  }
  return OverflowGuard{margin};
}

Result<LogicalPoint> read_point(const Value& v) {
  if (!v.is_object()) return base::json::invalid_type(v, "an object with x and y");
  static const Field fields[] = {{"x"}, {"y"}};
  LogicalPoint point;
  std::vector<bool> seen;
  auto r = base::json::read_record(
      v.entries(), fields, base::json::UnknownFields::refuse,
      [&](size_t i, const Value& item) {
        return assign(base::json::read_f64(item), i == 0 ? point.x : point.y);
      },
      &seen);
  if (!r) return r.error();
  for (size_t i = 0; i < 2; ++i) {
    if (!seen[i]) return base::json::missing_field(fields[i].key);
  }
  return point;
}

Result<nlohmann::json> read_effects(const Value& v) {
  if (!v.is_object())
    return base::json::invalid_type(v, "an object with effects, state, radius and color");
  return v.to_json();
}

Result<base::Url> read_absolute_url(const Value& v) {
  auto text = base::json::read_string(v);
  if (!text) return text.error();
  auto url = base::Url::parse(*text);
  if (!url) return Error{"invalid address `" + *text + "`: " + url.message()};
  return std::move(url).value();
}

Result<ThrottlingPolicy> read_throttling(const Value& v) {
  auto text = base::json::read_string(v);
  if (!text) return text.error();
  if (*text == "disabled") return ThrottlingPolicy::disabled;
  if (*text == "suspend") return ThrottlingPolicy::suspend;
  if (*text == "throttle") return ThrottlingPolicy::throttle;
  static const std::string_view names[] = {"disabled", "suspend", "throttle"};
  return base::json::unknown_variant(*text, names);
}

Result<void> read_field(size_t index, const Value& v, WindowSettings& s) {
  using base::json::read_bool;
  using base::json::read_f64;
  using base::json::read_string;
  switch (index) {
    case 0:
      return assign(read_string(v), s.label);
    case 1:
      return assign(read_bool(v), s.create);
    case 2:
      if (!v.is_string())
        return Error{"data did not match any variant of untagged enum WindowAddress"};
      s.url = classify_window_address(v.scalar().get<std::string>());
      return base::ok();
    case 3:
      return optional_of(v, s.userAgent, read_string);
    case 4:
      return assign(read_bool(v), s.dragDropEnabled);
    case 5:
      return assign(read_bool(v), s.center);
    case 6:
      return optional_of(v, s.x, read_f64);
    case 7:
      return optional_of(v, s.y, read_f64);
    case 8:
      return assign(read_f64(v), s.width);
    case 9:
      return assign(read_f64(v), s.height);
    case 10:
      return optional_of(v, s.minWidth, read_f64);
    case 11:
      return optional_of(v, s.minHeight, read_f64);
    case 12:
      return optional_of(v, s.maxWidth, read_f64);
    case 13:
      return optional_of(v, s.maxHeight, read_f64);
    case 14:
      return optional_of(v, s.preventOverflow, read_overflow_guard);
    case 15:
      return assign(read_bool(v), s.resizable);
    case 16:
      return assign(read_bool(v), s.maximizable);
    case 17:
      return assign(read_bool(v), s.minimizable);
    case 18:
      return assign(read_bool(v), s.closable);
    case 19:
      return assign(read_string(v), s.title);
    case 20:
      return assign(read_bool(v), s.fullscreen);
    case 21:
      return assign(read_bool(v), s.focus);
    case 22:
      return assign(read_bool(v), s.focusable);
    case 23:
      return assign(read_bool(v), s.transparent);
    case 24:
      return assign(read_bool(v), s.maximized);
    case 25:
      return assign(read_bool(v), s.visible);
    case 26:
      return assign(read_bool(v), s.decorations);
    case 27:
      return assign(read_bool(v), s.alwaysOnBottom);
    case 28:
      return assign(read_bool(v), s.alwaysOnTop);
    case 29:
      return assign(read_bool(v), s.visibleOnAllWorkspaces);
    case 30:
      return assign(read_bool(v), s.contentProtected);
    case 31:
      return assign(read_bool(v), s.skipTaskbar);
    case 32:
      return optional_of(v, s.windowClassname, read_string);
    case 33:
      return optional_of(v, s.theme, [](const Value& item) -> Result<Theme> {
        auto text = read_string(item);
        if (!text) return text.error();
        return lower_for_names(*text) == "dark" ? Theme::dark : Theme::light;
      });
    case 34: {
      auto text = read_string(v);
      if (!text) return text.error();
      std::string lower = lower_for_names(*text);
      s.titleBarStyle = lower == "transparent" ? TitleBarStyle::transparent
                        : lower == "overlay"   ? TitleBarStyle::overlay
                                               : TitleBarStyle::standard;
      return base::ok();
    }
    case 35:
      return optional_of(v, s.trafficLightPosition, read_point);
    case 36:
      return assign(read_bool(v), s.hiddenTitle);
    case 37:
      return assign(read_bool(v), s.acceptFirstMouse);
    case 38:
      return optional_of(v, s.tabbingIdentifier, read_string);
    case 39:
      return optional_of(v, s.additionalBrowserArgs, read_string);
    case 40:
      return assign(read_bool(v), s.shadow);
    case 41:
      return optional_of(v, s.windowEffects, read_effects);
    case 42:
      return assign(read_bool(v), s.incognito);
    case 43:
      return optional_of(v, s.parent, read_string);
    case 44:
      return optional_of(v, s.proxyUrl, read_absolute_url);
    case 45:
      return assign(read_bool(v), s.zoomHotkeysEnabled);
    case 46:
      return assign(read_bool(v), s.browserExtensionsEnabled);
    case 47:
      return assign(read_bool(v), s.useHttpsScheme);
    case 48:
      return optional_of(v, s.devtools, read_bool);
    case 49:
      return optional_of(v, s.backgroundColor, read_color);
    case 50:
      return optional_of(v, s.backgroundThrottling, read_throttling);
    case 51:
      return assign(read_bool(v), s.javascriptDisabled);
    case 52:
      return assign(read_bool(v), s.allowLinkPreview);
    case 53:
      return assign(read_bool(v), s.disableInputAccessoryView);
  }
  return Error{"unknown field index"};
}

}  // namespace

std::span<const Field> window_settings_fields() { return kFields; }

WindowAddress classify_window_address(std::string_view text) {
  auto url = base::Url::parse(text);
  if (!url) return AppPage{std::string(text)};
  if (url->scheme() == "https" || url->scheme() == "http")
    return ExternalAddress{std::move(url).value()};
  return OtherSchemeAddress{std::move(url).value()};
}

Result<base::Url> window_start_address(const WindowAddress& address, const base::Url& app_origin) {
  if (const auto* external = std::get_if<ExternalAddress>(&address)) return external->url;
  if (const auto* other = std::get_if<OtherSchemeAddress>(&address)) {
    if (other->url.scheme() == "data")
      return Error{"data URLs are not supported as window addresses"};
    return other->url;
  }
  const auto& page = std::get<AppPage>(address);
  if (page.path == "index.html") return app_origin;
  auto url = base::Url::parse(page.path, &app_origin);
  if (!url) return Error{"invalid page path `" + page.path + "`: " + url.message()};
  return std::move(url).value();
}

Result<WindowSettings> read_window_settings(const base::json::Entries& entries) {
  WindowSettings settings;
  auto r =
      base::json::read_record(entries, kFields, base::json::UnknownFields::refuse,
                              [&](size_t i, const Value& v) { return read_field(i, v, settings); });
  if (!r) return r.error();
  return settings;
}

Result<WindowSettings> read_window_settings(std::string_view json_text) {
  auto entries = base::json::parse_object_entries(json_text);
  if (!entries) return entries.error();
  return read_window_settings(*entries);
}

Result<WindowSettings> main_window_settings(std::string_view partner_host, std::string_view title) {
  std::string address = "https://" + std::string(partner_host) + "/pc.php";
  auto url = base::Url::parse(address);
  if (!url) return Error{"invalid start address `" + address + "`: " + url.message()};
  WindowSettings s;
  s.label = "main";
  s.url = ExternalAddress{std::move(url).value()};
  s.title = std::string(title);
  s.width = 1250;
  s.height = 820;
  s.center = true;
  s.theme = Theme::dark;
  return s;
}

}  // namespace shell::config
