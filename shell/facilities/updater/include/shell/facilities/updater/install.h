// Installing a verified update: the package kind, the private work folder, ZIP extraction,
// the installer's arguments, and the hand-over to the installer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/facilities/updater/package_file.h"
#include "shell/facilities/updater/settings.h"
#include "shell/facilities/updater/update.h"
#include "shell/process_command.h"

namespace shell::updater {

enum class PackageKind { zip, executable, msi };

// The kind told by the first bytes; fails with "invalid updater binary format".
base::Result<PackageKind> package_kind(std::span<const uint8_t> bytes);

// Arguments of an installer program: the mode's switches, "/UPDATE", "/ARGS", the start-up
// arguments and the configured arguments. `quote_startup_args` applies the Windows command
// line quoting to the start-up arguments, as they appear in the parameter text.
std::vector<std::string> executable_installer_args(InstallMode mode,
                                                   const std::vector<std::string>& startup_args,
                                                   const std::vector<std::string>& installer_args,
                                                   bool quote_startup_args);

// Arguments of msiexec for a Windows Installer package; `quote_path` encloses the path in
// double quotes, as it appears in the parameter text.
std::vector<std::string> msi_installer_args(const std::string& package_path, InstallMode mode,
                                            const std::vector<std::string>& startup_args,
                                            const std::vector<std::string>& installer_args,
                                            bool quote_path);

// The parameter text: the arguments joined by single spaces.
std::string join_parameters(const std::vector<std::string>& args);

// One argument quoted for the Windows command line.
std::string quote_windows_argument(std::string_view arg);
// One start-up argument escaped for the LAUNCHAPPARGS property of a Windows Installer package.
std::string escape_msi_launch_argument(std::string_view arg);
// The msiexec program: SYSTEMROOT's System32\msiexec.exe, or "msiexec.exe" alone.
std::string windows_msiexec_program(const std::optional<std::string>& systemroot);

// What the shell passes for the hand-over. Each may be replaced, so the installation can be
// exercised without starting programs or ending the test.
struct InstallHooks {
  // Starts the installer detached (the shell's spawn_process); without it no installer can
  // start, and the installation fails as a failed start does.
  std::function<base::Result<void>(const ProcessCommand&)> start_installer;
  // The shell's clean-up before the process ends.
  std::function<void()> clean_up_before_exit;
  // Ends the process with the code; does not return in the program.
  std::function<void(int)> exit_process;
};

// The work folder's name without its random part: "<product>-<version>-updater-".
std::string work_folder_prefix(const UpdateInfo& update);
// The installer file's name for the kind: "<product>-<version>-installer.exe" or ".msi".
std::string installer_file_name(const UpdateInfo& update, PackageKind kind);

// Bounds on what extracting one package may write.
struct ExtractionLimits {
  static constexpr uint64_t kMaxBytes = 4ull << 30;
  static constexpr uint64_t kMaxExpansion = 100;  // times the package's own size
  uint64_t max_bytes = kMaxBytes;
  size_t max_entries = 100000;
  // The bounds for a package of this size: 4 GiB in all and at most 100 times its size.
  static ExtractionLimits for_package(uint64_t package_bytes);
};

// Extracts a ZIP archive into `folder`. Entries that would land outside it (absolute paths,
// ".." steps, links that lead out, also through other links of the archive) and archives
// that declare more than the bounds allow are refused before anything is written; one that
// writes more than it declared is stopped at the bound. The bounds are those for the
// archive's size unless given.
base::Result<void> extract_zip(std::span<const uint8_t> bytes, const std::filesystem::path& folder,
                               std::optional<ExtractionLimits> limits = std::nullopt);
// The same from the archive at `archive`, read from the disk a block at a time; the archive's
// own name is gone from the folder before anything is extracted, so no entry can meet it.
base::Result<void> extract_zip_file(const std::filesystem::path& archive,
                                    const std::filesystem::path& folder);

// The installer among the regular files at the top of `folder`: the first, in byte order of
// the names, whose extension is exactly "exe" or "msi".
base::Result<std::pair<std::filesystem::path, PackageKind>> find_installer(
    const std::filesystem::path& folder);

// The command that starts the installer of this kind on this system.
ProcessCommand installer_command(const UpdateInfo& update, PackageKind kind,
                                 const std::filesystem::path& installer);

// Installs the verified package in its work folder: an installer program or package is named
// as the installer and started, an archive is extracted there and its installer started; then
// the clean-up runs and the process ends with 0. It returns only with an error, having started
// nothing, and the work folder is then removed with all in it; a failed start is such an error
// and leaves the program running.
base::Result<void> install_update(const UpdateInfo& update, PackageFile package,
                                  const InstallHooks& hooks);

}  // namespace shell::updater
