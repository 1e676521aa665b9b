// Reading the updater's settings object: exact keys with their aliases, kinds, defaults,
// and the https rule.
#include "shell/facilities/updater/settings.h"

#include "base/json.h"
#include "base/json_rows.h"

namespace shell::updater {
namespace {

namespace json = base::json;
using json::into;
using json::Need;
using json::Row;

constexpr std::string_view kModeNames[] = {"basicUi", "quiet", "passive"};

base::Result<InstallMode> read_install_mode(const json::Value& value) {
  auto name = json::read_string(value);
  if (!name) return name.error();
  for (size_t i = 0; i < std::size(kModeNames); ++i) {
    if (*name == kModeNames[i]) return static_cast<InstallMode>(i);
  }
  return json::unknown_variant(*name, kModeNames);
}

// Keys that no row takes are skipped with their values, at the top and inside "windows". The
// comparison is exact, so a key that differs from one of these only in letter case is skipped
// too.
const Row<UpdaterWindowsSettings> kWindowsRows[] = {
    {{"installerArgs", {"installer-args"}},
     into<&UpdaterWindowsSettings::installerArgs, json::list<json::read_string>>},
    {{"installMode", {"install-mode"}},
     into<&UpdaterWindowsSettings::installMode, read_install_mode>},
};

base::Result<UpdaterWindowsSettings> read_windows(const json::Value& value) {
  return json::read_object(value, kWindowsRows, "struct UpdaterWindowsSettings",
                           json::UnknownFields::skip);
}

base::Result<base::Url> read_endpoint(const json::Value& value) {
  auto text = json::read_string(value);
  if (!text) return text.error();
  return base::Url::parse(*text);
}

const Row<UpdaterSettings> kSettingsRows[] = {
    {{"dangerousInsecureTransportProtocol", {"dangerous-insecure-transport-protocol"}},
     into<&UpdaterSettings::dangerousInsecureTransportProtocol, json::read_bool>},
    {{"endpoints"}, into<&UpdaterSettings::endpoints, json::list<read_endpoint>>},
    {{"pubkey"}, into<&UpdaterSettings::pubkey, json::read_string>, Need::required},
    // "windows": null counts as absent.
    {{"windows"}, into<&UpdaterSettings::windows, json::nullable<read_windows>>},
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
  std::vector<std::string> keys = json::names_of<UpdaterSettings>(kSettingsRows);
  auto windows = json::names_of<UpdaterWindowsSettings>(kWindowsRows, "windows.");
  keys.insert(keys.end(), windows.begin(), windows.end());
  return keys;
}

base::Result<UpdaterSettings> read_updater_settings(const base::json::Value& value) {
  auto read =
      json::read_object(value, kSettingsRows, "struct UpdaterSettings", json::UnknownFields::skip);
  if (!read) return read.error();
  UpdaterSettings settings = std::move(read).value();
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

base::Result<UpdaterSettings> updater_settings_of(
    const std::unordered_map<std::string, nlohmann::json>& plugin_settings) {
  auto it = plugin_settings.find("updater");
  auto settings =
      read_updater_settings(it == plugin_settings.end() ? nlohmann::json() : it->second);
  if (!settings) {
    return base::Error{"failed to read the settings of plugin `updater`: " + settings.message()};
  }
  return settings;
}

}  // namespace shell::updater
