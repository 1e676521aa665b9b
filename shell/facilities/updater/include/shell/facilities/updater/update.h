// The update check and download: endpoints and placeholders, the release manifest, the
// version rule, the entry for this build, and the verified download.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/semver.h"
#include "base/url.h"
#include "shell/facilities/updater/http.h"
#include "shell/facilities/updater/package_file.h"
#include "shell/facilities/updater/settings.h"

namespace shell::updater {

// The running build's target and architecture, and the manifest's key for them.
std::string_view build_target();        // "linux", "windows", "macos"
std::string_view build_architecture();  // "x86_64", "aarch64", ...
std::string platform_key();             // target, "-", architecture

// An updater made for one check: the settings, the running version and what the shell adds.
struct Updater {
  UpdaterSettings settings;
  base::SemVer current_version;
  std::string product_name;
  // The program's own start-up arguments without the program path, for the installer.
  std::vector<std::string> startup_args;
  TransportOptions transport;
  // Fixed for the build; tests choose another to read other manifests' entries.
  std::string target = std::string(build_target());
  std::string arch = std::string(build_architecture());
};

// Makes an updater; fails with "Updater does not have any endpoints set." without endpoints.
base::Result<Updater> make_updater(UpdaterSettings settings, base::SemVer current_version,
                                   std::string product_name,
                                   std::vector<std::string> startup_args = {},
                                   TransportOptions transport = {});

// The update record that a check delivers and the installation consumes.
struct UpdateInfo {
  std::string version;  // without the leading "v" letters
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  base::Url download_url;
  std::string signature;
  nlohmann::json raw_json;
  // Carried over from the updater for the download and the installation.
  std::string pubkey;
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;
  std::string product_name;
  std::vector<std::string> startup_args;
  TransportOptions transport;
};

// One platform entry of a manifest.
struct ReleaseEntry {
  base::Url url;
  std::string signature;
};

// A release manifest as read: the version, notes and date, and either the platform map or
// the top-level pair.
struct ReleaseManifest {
  base::SemVer version;
  std::string version_text;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::vector<std::pair<std::string, ReleaseEntry>>> platforms;
  std::optional<ReleaseEntry> top_level;
};

base::Result<ReleaseManifest> read_release_manifest(const base::json::Value& value);

// The keys the manifest reader takes, with their aliases, in its order; those of a
// "platforms" entry after "platforms.*.". Other keys of the update server's are passed over.
std::vector<std::string> release_manifest_keys();

// The endpoint text with its placeholders replaced, plain and percent-encoded.
std::string replace_endpoint_placeholders(std::string_view endpoint,
                                          const base::SemVer& current_version,
                                          std::string_view target, std::string_view arch);

// Runs a piece of work that may block its thread for long, such as the asynchronous
// runtime's spawn of a task; empty, the work runs where the transfer ended.
using BlockingRunner = std::function<void(std::function<void()>)>;

// Asks each endpoint in turn and answers with the update record when the manifest names a
// version greater than the running one, nothing when it does not, or the error that ended
// the check. It returns at once: the requests run on the main loop's GLib context, and a
// manifest is parsed and read through `run_blocking`, so that no manifest, of any size or
// shape, holds up that context's loop. `done` is called once, through `run_blocking`
// (without one, where the last step ran).
using CheckCallback = std::function<void(base::Result<std::optional<UpdateInfo>>)>;
void check_for_update(const Updater& updater, CheckCallback done, BlockingRunner run_blocking = {});

// The program's progress callbacks: a piece's length with the announced total, and the end.
using DownloadChunkCallback = std::function<void(size_t length, std::optional<uint64_t> total)>;
using DownloadFinishedCallback = std::function<void()>;
using DownloadCallback = std::function<void(base::Result<PackageFile>)>;

struct DownloadOptions {
  // Where the verification runs; empty, where the download ended.
  BlockingRunner run_blocking;
  uint64_t max_bytes = kMaxPackageBytes;
  // Where the work folder is made; the system's temporary folder when empty.
  std::filesystem::path temp_dir;
};

// The name of the downloaded file in its work folder: "<product>-<version>-package".
std::string download_file_name(const UpdateInfo& update);

// Downloads the package that the record names into a file of a new private work folder
// (PackageFile) and verifies its signature from that file; the file comes back only once the
// signature holds, and a failed attempt leaves nothing behind. It returns at once: the
// transfer runs on the main loop's GLib context, which also calls the progress callbacks and
// writes the pieces; the verification runs through `run_blocking`, and `done` is called once,
// after the verification on its thread, or on the main context's thread when the transfer
// fails.
void download_update(const UpdateInfo& update, DownloadChunkCallback on_download_chunk,
                     DownloadFinishedCallback on_download_finished, DownloadCallback done,
                     DownloadOptions options = {});

}  // namespace shell::updater
