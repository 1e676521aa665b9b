// What the updater's tests share: temporary folders, minisign keys and signatures made by
// the minisign tool, a test certificate authority and a scripted HTTPS server on loopback.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/updater/settings.h"
#include "shell/updater/update.h"

namespace updater_test {

namespace fs = std::filesystem;

// Runs a program from an argument array and waits; returns its exit status.
int run_program(const std::vector<std::string>& argv);

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view bytes);
std::vector<uint8_t> bytes_of(std::string_view text);
std::string base64_of(std::string_view text);

// A folder removed with everything in it when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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

// An HTTPS server run by python3 on 127.0.0.1 with a certificate from the test authority.
class TlsServer {
 public:
  // With no certificate the server speaks plain HTTP.
  TlsServer(const fs::path& folder, const fs::path& cert, const fs::path& key);
  explicit TlsServer(const fs::path& folder) : TlsServer(folder, {}, {}) {}
  ~TlsServer();
  std::string url(const std::string& path) const;
  uint16_t port() const { return port_; }
  bool plain() const { return plain_; }
  // Replaces every route; each value is a route object as tls_server.py reads it.
  void set_routes(const nlohmann::json& routes);
  // The requests served so far, oldest first.
  std::vector<nlohmann::json> requests() const;

 private:
  fs::path routes_;
  fs::path log_;
  int pid_ = -1;
  int stdin_fd_ = -1;
  uint16_t port_ = 0;
  bool plain_ = false;
};

// One set of fixtures per test process: two keys, the authority and a running server.
struct Fixtures {
  TempDir dir;
  MinisignKey key{dir.path() / "key-a"};
  MinisignKey other_key{dir.path() / "key-b"};
  fs::path ca_pem;
  std::string ca_text;
  std::unique_ptr<TlsServer> server;
  Fixtures();
};
Fixtures& fixtures();

// A port on 127.0.0.1 with nothing listening.
uint16_t closed_port();

// Runs the default GLib main context, where the updater's transfers run, until `done` holds
// or `bound` has passed; false when it did not hold.
bool run_main_context_until(const std::function<bool()>& done,
                            std::chrono::milliseconds bound = std::chrono::minutes(2));

// The check and the download, waited for on the main context.
base::Result<std::optional<shell::updater::UpdateInfo>> check_now(
    const shell::updater::Updater& updater);
base::Result<std::vector<uint8_t>> download_now(
    const shell::updater::UpdateInfo& update,
    shell::updater::DownloadChunkCallback on_download_chunk = nullptr,
    shell::updater::DownloadFinishedCallback on_download_finished = nullptr,
    uint64_t max_bytes = shell::updater::kMaxPackageBytes);

// An updater for `endpoints` that trusts the test authority, running version 1.0.7.
shell::updater::Updater test_updater(const std::vector<std::string>& endpoints,
                                     const std::string& version = "1.0.7");

}  // namespace updater_test
