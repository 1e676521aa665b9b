// Reading the updater's settings object: exact keys with their aliases, kinds, defaults,
// and the https rule.
#include "shell/updater/settings.h"

#include "base/json.h"
#include "record_rows.h"

namespace shell::updater {
namespace {

namespace json = base::json;

constexpr std::string_view kModeNames[] = {"basicUi", "quiet", "passive"};

base::Result<std::vector<std::string>> read_string_list(const json::Value& value) {
  if (!value.is_array()) return json::invalid_type(value, "a sequence");
  std::vector<std::string> list;
  for (const auto& element : value.items()) {
    auto text = json::read_string(element);
    if (!text) return text.error();
    list.push_back(std::move(text).value());
  }
  return list;
}

base::Result<InstallMode> read_install_mode(const json::Value& value) {
  auto name = json::read_string(value);
  if (!name) return name.error();
  for (size_t i = 0; i < std::size(kModeNames); ++i) {
    if (*name == kModeNames[i]) return static_cast<InstallMode>(i);
  }
  return json::unknown_variant(*name, kModeNames);
}

const Row<UpdaterWindowsSettings> kWindowsRows[] = {
    {{"installerArgs", {"installer-args"}},
     [](UpdaterWindowsSettings& w, const json::Value& v) {
       return assign(w.installerArgs, read_string_list(v));
     }},
    {{"installMode", {"install-mode"}},
     [](UpdaterWindowsSettings& w, const json::Value& v) {
       return assign(w.installMode, read_install_mode(v));
     }},
};

base::Result<UpdaterWindowsSettings> read_windows(const json::Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "struct UpdaterWindowsSettings");
  UpdaterWindowsSettings windows;
  auto read = read_rows(value, kWindowsRows, windows, json::UnknownFields::refuse);
  if (!read) return read.error();
  return windows;
}

base::Result<std::vector<base::Url>> read_endpoints(const json::Value& value) {
  auto list = read_string_list(value);
  if (!list) return list.error();
  std::vector<base::Url> endpoints;
  for (const auto& text : *list) {
    auto url = base::Url::parse(text);
    if (!url) return url.error();
    endpoints.push_back(std::move(url).value());
  }
  return endpoints;
}

const Row<UpdaterSettings> kSettingsRows[] = {
    {{"dangerousInsecureTransportProtocol", {"dangerous-insecure-transport-protocol"}},
     [](UpdaterSettings& s, const json::Value& v) {
       return assign(s.dangerousInsecureTransportProtocol, json::read_bool(v));
     }},
    {{"endpoints"},
     [](UpdaterSettings& s, const json::Value& v) {
       return assign(s.endpoints, read_endpoints(v));
     }},
    {{"pubkey"},
     [](UpdaterSettings& s, const json::Value& v) {
       return assign(s.pubkey, json::read_string(v));
     }},
    {{"windows"},
     [](UpdaterSettings& s, const json::Value& v) -> base::Result<void> {
       // "windows": null counts as absent.
       if (v.is_null()) return base::ok();
       auto windows = read_windows(v);
       if (!windows) return windows.error();
       s.windows = std::move(windows).value();
       return base::ok();
     }},
};

}  // namespace

std::string_view install_mode_name(InstallMode mode) {
  return kModeNames[static_cast<size_t>(mode)];
}

InstallMode UpdaterSettings::install_mode() const {
  return windows ? windows->installMode : InstallMode::passive;
}

const std::vector<std::string>& UpdaterSettings::installer_args() const {
  static const std::vector<std::string> kNone;
  return windows ? windows->installerArgs : kNone;
}

std::vector<std::string> updater_settings_keys() {
  std::vector<std::string> keys;
  append_row_keys(kSettingsRows, "", keys);
  append_row_keys(kWindowsRows, "windows.", keys);
  return keys;
}

base::Result<UpdaterSettings> read_updater_settings(const base::json::Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "struct UpdaterSettings");
  UpdaterSettings settings;
  std::vector<bool> seen;
  // Every key of the object is read: one that no row takes is refused, never dropped.
  auto read = read_rows(value, kSettingsRows, settings, json::UnknownFields::refuse, &seen);
  if (!read) return read.error();
  if (!seen[row_of(kSettingsRows, "pubkey")]) return json::missing_field("pubkey");
  if (!settings.dangerousInsecureTransportProtocol) {
    for (const auto& endpoint : settings.endpoints) {
      if (endpoint.scheme() != "https") {
        return base::Error{
            "The configured updater endpoint must use a secure protocol like `https`."};
      }
    }
  }
  // The key is not judged here: one that cannot verify anything fails each update attempt
  // with the verification's error, and the program runs on.
  return settings;
}

base::Result<UpdaterSettings> read_updater_settings(const nlohmann::json& value) {
  // The stored object goes through the strict reader's form, so both inputs read alike.
  return read_updater_settings_text(value.dump());
}

base::Result<UpdaterSettings> read_updater_settings_text(std::string_view text) {
  auto value = base::json::parse(text);
  if (!value) return value.error();
  return read_updater_settings(*value);
}

std::string updater_settings_error(const std::string& message) {
  return "failed to read the settings of plugin `updater`: " + message;
}

}  // namespace shell::updater
