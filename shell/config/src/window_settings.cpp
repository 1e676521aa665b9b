// Window settings: the rows of the JSON text form, their value readers and the start address.
#include "shell/config/window_settings.h"

#include "base/ascii.h"
#include "base/json_rows.h"

namespace shell::config {

namespace {

using base::Error;
using base::Result;
using base::json::Field;
using base::json::into;
using base::json::Need;
using base::json::nullable;  // NOLINT(misc-unused-using-decls): the check misses template arguments
using base::json::read_bool;
using base::json::read_f64;
using base::json::read_string;
using base::json::Row;
using base::json::Value;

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
      out += base::ascii_lower(c);
    }
  }
  return out;
}

Result<uint8_t> read_component(const Value& v) {
  auto n = base::json::read_u64(v, 255, "an unsigned 8-bit integer");
  if (!n) return n.error();
  return static_cast<uint8_t>(*n);
}

const Row<Color> kColorRows[] = {
    {{"red"}, into<&Color::r, read_component>, Need::required},
    {{"green"}, into<&Color::g, read_component>, Need::required},
    {{"blue"}, into<&Color::b, read_component>, Need::required},
    {{"alpha"}, into<&Color::a, read_component>},
};

Result<Color> read_color(const Value& v) {
  if (v.is_string()) {
    std::string text = v.scalar().get<std::string>();
    std::string_view hex = text;
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 3 && hex.size() != 6 && hex.size() != 8)
      return Error{
          "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or "
          "#ffffffff"};
    for (char c : hex) {
      if (!base::is_ascii_hex_digit(c))
        return Error{"Invalid hex color `" + text + "`: `" + std::string(1, c) +
                     "` is not a hexadecimal digit"};
    }
    using base::hex_digit_value;
    uint8_t parts[4] = {0, 0, 0, 255};
    if (hex.size() == 3) {
      for (int i = 0; i < 3; ++i) parts[i] = static_cast<uint8_t>(hex_digit_value(hex[i]) * 17);
    } else {
      for (size_t i = 0; i < hex.size() / 2; ++i)
        parts[i] = static_cast<uint8_t>(hex_digit_value(hex[2 * i]) * 16 +
                                        hex_digit_value(hex[2 * i + 1]));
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
  if (v.is_object()) return base::json::read_object(v, kColorRows, "a map");
  return base::json::invalid_type(v, "a colour (a hex text, 3 or 4 numbers, or an object)");
}

Result<uint32_t> read_u32(const Value& v) {
  auto n = base::json::read_u64(v, UINT32_MAX, "an unsigned 32-bit integer");
  if (!n) return n.error();
  return static_cast<uint32_t>(*n);
}

const Row<OverflowMargin> kMarginRows[] = {
    {{"width"}, into<&OverflowMargin::width, read_u32>, Need::required},
    {{"height"}, into<&OverflowMargin::height, read_u32>, Need::required},
};

Result<OverflowGuard> read_overflow_guard(const Value& v) {
  if (v.is_boolean()) return OverflowGuard{v.scalar().get<bool>()};
  if (!v.is_object())
    return base::json::invalid_type(v, "a boolean or an object with width and height");
  auto margin = base::json::read_object(v, kMarginRows, "a map");
  if (!margin) return margin.error();
  return OverflowGuard{*margin};
}

const Row<LogicalPoint> kPointRows[] = {
    {{"x"}, into<&LogicalPoint::x, read_f64>, Need::required},
    {{"y"}, into<&LogicalPoint::y, read_f64>, Need::required},
};

Result<LogicalPoint> read_point(const Value& v) {
  return base::json::read_object(v, kPointRows, "an object with x and y");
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

// A url that is not a string matches none of the address forms.
Result<WindowAddress> read_address(const Value& v) {
  if (!v.is_string()) return Error{"data did not match any variant of untagged enum WindowAddress"};
  return classify_window_address(v.scalar().get<std::string>());
}

// "dark" in any capitals gives dark; every other text gives light.
Result<Theme> read_theme(const Value& v) {
  auto text = read_string(v);
  if (!text) return text.error();
  return lower_for_names(*text) == "dark" ? Theme::dark : Theme::light;
}

// "transparent" and "overlay" in any capitals give those styles; every other text standard.
Result<TitleBarStyle> read_title_bar_style(const Value& v) {
  auto text = read_string(v);
  if (!text) return text.error();
  std::string lower = lower_for_names(*text);
  if (lower == "transparent") return TitleBarStyle::transparent;
  if (lower == "overlay") return TitleBarStyle::overlay;
  return TitleBarStyle::standard;
}

using W = WindowSettings;

// The text form in key order, which is also the field order of WindowSettings and the order in
// which the unknown-field text lists the names.
const Row<W> kRows[] = {
    {{"label"}, into<&W::label, read_string>},
    {{"create"}, into<&W::create, read_bool>},
    {{"url"}, into<&W::url, read_address>},
    {{"userAgent", {"user-agent"}}, into<&W::userAgent, nullable<read_string>>},
    {{"dragDropEnabled", {"drag-drop-enabled"}}, into<&W::dragDropEnabled, read_bool>},
    {{"center"}, into<&W::center, read_bool>},
    {{"x"}, into<&W::x, nullable<read_f64>>},
    {{"y"}, into<&W::y, nullable<read_f64>>},
    {{"width"}, into<&W::width, read_f64>},
    {{"height"}, into<&W::height, read_f64>},
    {{"minWidth", {"min-width"}}, into<&W::minWidth, nullable<read_f64>>},
    {{"minHeight", {"min-height"}}, into<&W::minHeight, nullable<read_f64>>},
    {{"maxWidth", {"max-width"}}, into<&W::maxWidth, nullable<read_f64>>},
    {{"maxHeight", {"max-height"}}, into<&W::maxHeight, nullable<read_f64>>},
    {{"preventOverflow", {"prevent-overflow"}},
     into<&W::preventOverflow, nullable<read_overflow_guard>>},
    {{"resizable"}, into<&W::resizable, read_bool>},
    {{"maximizable"}, into<&W::maximizable, read_bool>},
    {{"minimizable"}, into<&W::minimizable, read_bool>},
    {{"closable"}, into<&W::closable, read_bool>},
    {{"title"}, into<&W::title, read_string>},
    {{"fullscreen"}, into<&W::fullscreen, read_bool>},
    {{"focus"}, into<&W::focus, read_bool>},
    {{"focusable"}, into<&W::focusable, read_bool>},
    {{"transparent"}, into<&W::transparent, read_bool>},
    {{"maximized"}, into<&W::maximized, read_bool>},
    {{"visible"}, into<&W::visible, read_bool>},
    {{"decorations"}, into<&W::decorations, read_bool>},
    {{"alwaysOnBottom", {"always-on-bottom"}}, into<&W::alwaysOnBottom, read_bool>},
    {{"alwaysOnTop", {"always-on-top"}}, into<&W::alwaysOnTop, read_bool>},
    {{"visibleOnAllWorkspaces", {"visible-on-all-workspaces"}},
     into<&W::visibleOnAllWorkspaces, read_bool>},
    {{"contentProtected", {"content-protected"}}, into<&W::contentProtected, read_bool>},
    {{"skipTaskbar", {"skip-taskbar"}}, into<&W::skipTaskbar, read_bool>},
    {{"windowClassname"}, into<&W::windowClassname, nullable<read_string>>},
    {{"theme"}, into<&W::theme, nullable<read_theme>>},
    {{"titleBarStyle", {"title-bar-style"}}, into<&W::titleBarStyle, read_title_bar_style>},
    {{"trafficLightPosition", {"traffic-light-position"}},
     into<&W::trafficLightPosition, nullable<read_point>>},
    {{"hiddenTitle", {"hidden-title"}}, into<&W::hiddenTitle, read_bool>},
    {{"acceptFirstMouse", {"accept-first-mouse"}}, into<&W::acceptFirstMouse, read_bool>},
    {{"tabbingIdentifier", {"tabbing-identifier"}},
     into<&W::tabbingIdentifier, nullable<read_string>>},
    {{"additionalBrowserArgs", {"additional-browser-args"}},
     into<&W::additionalBrowserArgs, nullable<read_string>>},
    {{"shadow"}, into<&W::shadow, read_bool>},
    {{"windowEffects", {"window-effects"}}, into<&W::windowEffects, nullable<read_effects>>},
    {{"incognito"}, into<&W::incognito, read_bool>},
    {{"parent"}, into<&W::parent, nullable<read_string>>},
    {{"proxyUrl", {"proxy-url"}}, into<&W::proxyUrl, nullable<read_absolute_url>>},
    {{"zoomHotkeysEnabled", {"zoom-hotkeys-enabled"}}, into<&W::zoomHotkeysEnabled, read_bool>},
    {{"browserExtensionsEnabled", {"browser-extensions-enabled"}},
     into<&W::browserExtensionsEnabled, read_bool>},
    {{"useHttpsScheme", {"use-https-scheme"}}, into<&W::useHttpsScheme, read_bool>},
    {{"devtools"}, into<&W::devtools, nullable<read_bool>>},
    {{"backgroundColor", {"background-color"}}, into<&W::backgroundColor, nullable<read_color>>},
    {{"backgroundThrottling", {"background-throttling"}},
     into<&W::backgroundThrottling, nullable<read_throttling>>},
    {{"javascriptDisabled", {"javascript-disabled"}}, into<&W::javascriptDisabled, read_bool>},
    {{"allowLinkPreview", {"allow-link-preview"}}, into<&W::allowLinkPreview, read_bool>},
    {{"disableInputAccessoryView",
      {"disable-input-accessory-view", "disable_input_accessory_view"}},
     into<&W::disableInputAccessoryView, read_bool>},
};

const std::vector<Field> kFields = base::json::fields_of<W>(kRows);
}  // namespace

std::span<const Field> window_settings_fields() { return kFields; }

WindowAddress classify_window_address(std::string_view text) {
  auto url = base::Url::parse(text);
  if (!url) return AppPage{std::string(text)};
  if (url->scheme() == "https" || url->scheme() == "http")
    return ExternalAddress{std::move(url).value()};
  return OtherSchemeAddress{std::move(url).value()};
}

Result<void> check_start_address(const WindowAddress& address) {
  if (const auto* other = std::get_if<OtherSchemeAddress>(&address);
      other && other->url.scheme() == "data")
    return Error{"data URLs are not supported as window addresses"};
  return base::ok();
}

Result<base::Url> window_start_address(const WindowAddress& address, const base::Url& app_origin) {
  if (auto checked = check_start_address(address); !checked) return checked.error();
  if (const auto* external = std::get_if<ExternalAddress>(&address)) return external->url;
  if (const auto* other = std::get_if<OtherSchemeAddress>(&address)) return other->url;
  const auto& page = std::get<AppPage>(address);
  if (page.path == "index.html") return app_origin;
  auto url = base::Url::parse(page.path, &app_origin);
  if (!url) return Error{"invalid page path `" + page.path + "`: " + url.message()};
  return std::move(url).value();
}

Result<WindowSettings> read_window_settings(const base::json::Entries& entries,
                                            std::string_view* failed_key) {
  WindowSettings settings;
  size_t failed_row = std::size(kRows);
  auto read = base::json::read_rows(entries, kRows, settings, base::json::UnknownFields::refuse,
                                    &failed_row);
  if (!read) {
    if (failed_key && failed_row < std::size(kRows)) *failed_key = kRows[failed_row].field.key;
    return read.error();
  }
  return settings;
}

Result<WindowSettings> read_window_settings(std::string_view json_text) {
  auto entries = base::json::parse_object_entries(json_text);
  if (!entries) return entries.error();
  return read_window_settings(*entries);
}

}  // namespace shell::config
