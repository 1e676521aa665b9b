// Reading the updater's settings object: exact keys with their aliases, kinds, defaults,
// and the https rule.
#include "shell/updater/settings.h"

#include "base/json.h"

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

base::Result<UpdaterWindowsSettings> read_windows(const json::Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "struct UpdaterWindowsSettings");
  static const json::Field kFields[] = {{"installerArgs", {"installer-args"}},
                                        {"installMode", {"install-mode"}}};
  UpdaterWindowsSettings windows;
  auto read = json::read_record(value.entries(), kFields, json::UnknownFields::skip,
                                [&](size_t field, const json::Value& v) -> base::Result<void> {
                                  if (field == 0) {
                                    auto list = read_string_list(v);
                                    if (!list) return list.error();
                                    windows.installerArgs = std::move(list).value();
                                    return base::ok();
                                  }
                                  auto name = json::read_string(v);
                                  if (!name) return name.error();
                                  for (size_t i = 0; i < std::size(kModeNames); ++i) {
                                    if (*name == kModeNames[i]) {
                                      windows.installMode = static_cast<InstallMode>(i);
                                      return base::ok();
                                    }
                                  }
                                  return json::unknown_variant(*name, kModeNames);
                                });
  if (!read) return read.error();
  return windows;
}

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

base::Result<UpdaterSettings> read_updater_settings(const base::json::Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "struct UpdaterSettings");
  static const json::Field kFields[] = {
      {"dangerousInsecureTransportProtocol", {"dangerous-insecure-transport-protocol"}},
      {"endpoints"},
      {"pubkey"},
      {"windows"}};
  UpdaterSettings settings;
  std::vector<bool> seen;
  auto read = json::read_record(
      value.entries(), kFields, json::UnknownFields::skip,
      [&](size_t field, const json::Value& v) -> base::Result<void> {
        switch (field) {
          case 0: {
            auto flag = json::read_bool(v);
            if (!flag) return flag.error();
            settings.dangerousInsecureTransportProtocol = *flag;
            return base::ok();
          }
          case 1: {
            auto list = read_string_list(v);
            if (!list) return list.error();
            for (const auto& text : *list) {
              auto url = base::Url::parse(text);
              if (!url) return url.error();
              settings.endpoints.push_back(std::move(url).value());
            }
            return base::ok();
          }
          case 2: {
            auto text = json::read_string(v);
            if (!text) return text.error();
            settings.pubkey = std::move(text).value();
            return base::ok();
          }
          default: {
            // "windows": null counts as absent.
            if (v.is_null()) return base::ok();
            auto windows = read_windows(v);
            if (!windows) return windows.error();
            settings.windows = std::move(windows).value();
            return base::ok();
          }
        }
      },
      &seen);
  if (!read) return read.error();
  if (!seen[2]) return json::missing_field("pubkey");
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
