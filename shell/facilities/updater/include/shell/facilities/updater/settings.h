// The updater's settings as the configuration stores them: reading, defaults and checks.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/url.h"

namespace shell::updater {

// How the downloaded installer is run; numbered in the order of the names.
enum class InstallMode { basicUi = 0, quiet = 1, passive = 2 };

std::string_view install_mode_name(InstallMode mode);

struct UpdaterWindowsSettings {
  std::vector<std::string> installerArgs;
  InstallMode installMode = InstallMode::passive;
};

struct UpdaterSettings {
  bool dangerousInsecureTransportProtocol = false;
  std::vector<base::Url> endpoints;
  std::string pubkey;  // base64 text of a minisign public-key file
  std::optional<UpdaterWindowsSettings> windows;

  // The install mode and arguments in force: those of "windows", or passive and none.
  InstallMode install_mode() const;
  const std::vector<std::string>& installer_args() const;
};

// Reads the settings object. Keys match exactly (with their dashed aliases), and other keys
// are skipped with their values; a field given twice, a value of the wrong kind, an unknown
// mode, an address that does not parse, a missing "pubkey" or an endpoint that is not https
// (unless the insecure switch is set) fail the read. The public key is read only by the
// verification.
base::Result<UpdaterSettings> read_updater_settings(const base::json::Value& value);
base::Result<UpdaterSettings> read_updater_settings(const nlohmann::json& value);

// The keys the reader takes, with their aliases, in its order; those of "windows" after
// "windows.".
std::vector<std::string> updater_settings_keys();

// The same from JSON text, read strictly: a key repeated in the text is found too.
base::Result<UpdaterSettings> read_updater_settings_text(std::string_view text);

// The settings as the configuration's plug-in map holds them, under "updater" (absent, they
// read as null and fail), with the reader's error in the words the shell reports a facility
// that cannot be set up. The shell reads them so at start, and so does every update check.
base::Result<UpdaterSettings> updater_settings_of(
    const std::unordered_map<std::string, nlohmann::json>& plugin_settings);

}  // namespace shell::updater
