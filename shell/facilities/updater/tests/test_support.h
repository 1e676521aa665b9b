// What the updater's tests share beside the common test support: minisign keys and signatures
// made by the minisign tool, a test certificate authority and a running scripted HTTPS server.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/facilities/updater/settings.h"
#include "shell/facilities/updater/update.h"
#include "shell/process_command.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/route_server.h"

namespace updater_test {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::RouteServer;
using test_support::TempDir;
using test_support::write_file;

// Runs a program from an argument array and waits; returns its exit status.
int run_program(const std::vector<std::string>& argv);

std::vector<uint8_t> bytes_of(std::string_view text);
std::string base64_of(std::string_view text);

// A key pair made by `minisign -G -W`.
class MinisignKey {
 public:
  explicit MinisignKey(const fs::path& folder);
  // The public-key file as base64 text, as the settings carry it.
  std::string pubkey_base64() const;
  // Signs a file with the minisign tool and gives the signature file as base64 text.
  std::string sign(const fs::path& file, bool legacy = false,
                   const std::string& trusted_comment = "") const;
  std::string sign_bytes(std::string_view bytes, bool legacy = false) const;
  const fs::path& secret_path() const { return secret_; }

 private:
  fs::path folder_;
  fs::path secret_;
  fs::path public_;
};

// One set of fixtures per test process: two keys, the authority and a running server.
struct Fixtures {
  TempDir dir;
  MinisignKey key{dir.path() / "key-a"};
  MinisignKey other_key{dir.path() / "key-b"};
  fs::path ca_pem;
  std::string ca_text;
  std::unique_ptr<RouteServer> server;
  Fixtures();
};
Fixtures& fixtures();

// A figure of this process's /proc/self/status in KiB, such as "VmRSS" or "VmHWM" (its peak).
long process_status_kib(const std::string& field);

// A port on 127.0.0.1 with nothing listening.
uint16_t closed_port();

// The check and the download, waited for on the main context.
base::Result<std::optional<shell::updater::UpdateInfo>> check_now(
    const shell::updater::Updater& updater);
base::Result<shell::updater::PackageFile> download_now(
    const shell::updater::UpdateInfo& update,
    shell::updater::DownloadChunkCallback on_download_chunk = nullptr,
    shell::updater::DownloadFinishedCallback on_download_finished = nullptr,
    shell::updater::DownloadOptions options = {});

// A package as a download leaves one: `bytes` in a file of a new work folder in `temp`.
shell::updater::PackageFile package_of(std::string_view bytes, const fs::path& temp);
shell::updater::PackageFile package_of(const std::vector<uint8_t>& bytes, const fs::path& temp);

// An updater for `endpoints` that trusts the test authority, running version 1.0.7.
shell::updater::Updater test_updater(const std::vector<std::string>& endpoints,
                                     const std::string& version = "1.0.7");

// Starts installers for real from their argument arrays, as the shell starts programs, and
// ends them with the test if they still run: the hook is std::ref of it.
class InstallerStarter {
 public:
  base::Result<void> operator()(const shell::ProcessCommand& command);

 private:
  std::vector<std::unique_ptr<test_support::Process>> started_;
};

}  // namespace updater_test
