// The update check: at start-up (silent) and from the tray menu, the prompt, and on consent
// the download, verification and installation of the new version.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"
#include "shell/facilities/updater/update.h"

namespace client {

inline constexpr std::string_view kUpToDateMessage = "当前已是最新版本";
inline constexpr std::string_view kUpdatePromptMessage = "发现新的版本，是否更新？";
inline constexpr std::string_view kUpdateAcceptLabel = "立即更新";
inline constexpr std::string_view kUpdateDeclineLabel = "暂不更新";

// The outcome of a check and of the update step that may follow it.
using UpdateDone = std::function<void(base::Result<void>)>;

// Task bodies: each owns its handle, and an error ends the check without a word.
void check_update_at_startup(shell::AppHandle app);
void check_update_from_tray(shell::AppHandle app);

// Asks for a newer version; `silent` only keeps the up-to-date message back. On consent it
// goes on with the download and installation. It returns once the request is under way:
// while the check waits for the network no thread is held. `done` then gets the outcome,
// success or the error of the updater, the download or the installation.
void check_update(const shell::AppHandle& app, bool silent, UpdateDone done);

// The update step: download, verify, install. A successful installation ends the process;
// otherwise `done` gets the error.
void download_update(const shell::AppHandle& app, const shell::updater::UpdateInfo& update,
                     UpdateDone done);

// The download's callbacks, without visible effect: no progress is shown.
void on_download_chunk(size_t length, std::optional<uint64_t> total);
void on_download_finished();

// An updater made afresh for one check from the configuration's settings and the package
// information, trusting the deployment's extra certificate bundle when it names one.
base::Result<shell::updater::Updater> get_updater(const shell::AppHandle& app);

}  // namespace client
