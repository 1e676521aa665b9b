// The application's configuration record: identity, windows, switches, build, packaging and
// the facilities' settings.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/url.h"
#include "shell/config/window_settings.h"

namespace shell::config {

// The folder of the program's own web files, or an address that serves them instead.
using AssetSource = std::variant<std::string /*directory*/, base::Url>;

struct ApplicationConfig {
  // Identity.
  std::string appName;
  std::string appVersion;
  std::string appIdentifier;
  std::optional<std::string> mainBinaryName;
  std::optional<std::string> versionLabel;

  // Application section.
  std::vector<WindowSettings> windowList;
  bool exposePageApi = false;
  bool lockObjectPrototype = false;
  std::optional<std::string> contentSecurityPolicy;
  std::optional<std::string> devContentSecurityPolicy;
  bool keepAssetCsp = false;
  std::optional<nlohmann::json> configTrayIcon;
  bool ipcIsolation = false;

  // Build section.
  AssetSource assetSourceDir = std::string("../src");
  std::optional<base::Url> devServerUrl;

  // Packaging section: nothing reads it while the program runs.
  std::vector<std::string> packageIconPaths;

  // The facilities' settings, by facility name.
  std::unordered_map<std::string, nlohmann::json> pluginSettings;
};

}  // namespace shell::config
