// The updater tests' fixtures: real minisign keys, a test authority made with openssl, and a
// python3 HTTPS server on 127.0.0.1 that the test process starts and ends itself.
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/base64.h"
#include "test_support/process.h"

extern char** environ;

namespace updater_test {

int run_program(const std::vector<std::string>& argv) {
  // The tools' chatter stays out of the test log; their exit status says enough.
  return test_support::run_to_end(argv, std::chrono::minutes(2)).code;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string base64_of(std::string_view text) { return base::base64_encode(text); }

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velmora-updater-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

MinisignKey::MinisignKey(const fs::path& folder)
    : folder_(folder), secret_(folder / "key"), public_(folder / "key.pub") {
  fs::create_directories(folder);
  if (run_program({MINISIGN_EXECUTABLE, "-G", "-W", "-f", "-p", public_.string(), "-s",
                   secret_.string()}) != 0) {
    throw std::runtime_error("minisign -G failed");
  }
}

std::string MinisignKey::pubkey_base64() const { return base64_of(read_file(public_)); }

std::string MinisignKey::sign(const fs::path& file, bool legacy,
                              const std::string& trusted_comment) const {
  fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv{
      MINISIGN_EXECUTABLE, "-S", "-s", secret_.string(), "-m", file.string(), "-x",
      signature.string()};
  if (legacy) argv.push_back("-l");
  if (!trusted_comment.empty()) {
    argv.push_back("-t");
    argv.push_back(trusted_comment);
  }
  if (run_program(argv) != 0) throw std::runtime_error("minisign -S failed");
  return base64_of(read_file(signature));
}

std::string MinisignKey::sign_bytes(std::string_view bytes, bool legacy) const {
  static int counter = 0;
  fs::path file = folder_ / ("data-" + std::to_string(++counter));
  write_file(file, bytes);
  return sign(file, legacy);
}

TlsServer::TlsServer(const fs::path& folder, const fs::path& cert, const fs::path& key)
    : routes_(folder / "routes.json"), log_(folder / "requests.log") {
  write_file(routes_, "{}");
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  plain_ = cert.empty();
  std::vector<std::string> argv{PYTHON_EXECUTABLE, TEST_SERVER_SCRIPT, "--routes", routes_.string(),
                                "--log",           log_.string()};
  if (plain_) {
    argv.push_back("--plain");
  } else {
    argv.insert(argv.end(), {"--cert", cert.string(), "--key", key.string()});
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (error != 0) throw std::runtime_error("cannot start the test server");
  pid_ = pid;
  stdin_fd_ = in_pipe[1];
  // The first line is the port; it comes once the server listens.
  std::string line;
  char c;
  while (read(out_pipe[0], &c, 1) == 1 && c != '\n') line += c;
  close(out_pipe[0]);
  if (line.empty()) throw std::runtime_error("the test server did not start");
  port_ = static_cast<uint16_t>(std::stoi(line));
}

TlsServer::~TlsServer() {
  // Closing its standard input ends the server; the wait reaps it.
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    int status;
    waitpid(pid_, &status, 0);
  }
}

std::string TlsServer::url(const std::string& path) const {
  return (plain_ ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_) + path;
}

void TlsServer::set_routes(const nlohmann::json& routes) {
  fs::path temp = routes_.string() + ".new";
  write_file(temp, routes.dump());
  fs::rename(temp, routes_);
}

std::vector<nlohmann::json> TlsServer::requests() const {
  std::vector<nlohmann::json> list;
  std::istringstream in(read_file(log_));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) list.push_back(nlohmann::json::parse(line));
  }
  return list;
}

Fixtures::Fixtures() {
  fs::path tls = dir.path() / "tls";
  fs::create_directories(tls);
  auto at = [&](const char* name) { return (tls / name).string(); };
  write_file(
      tls / "server.ext",
      "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  const std::string openssl = OPENSSL_EXECUTABLE;
  bool made = run_program({openssl,
                           "req",
                           "-x509",
                           "-newkey",
                           "ec",
                           "-pkeyopt",
                           "ec_paramgen_curve:P-256",
                           "-nodes",
                           "-keyout",
                           at("ca.key"),
                           "-out",
                           at("ca.pem"),
                           "-days",
                           "2",
                           "-subj",
                           "/CN=velmora updater test authority",
                           "-addext",
                           "basicConstraints=critical,CA:TRUE",
                           "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"}) == 0 &&
              run_program({openssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                           "-nodes", "-keyout", at("server.key"), "-out", at("server.csr"), "-subj",
                           "/CN=127.0.0.1"}) == 0 &&
              run_program({openssl, "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"),
                           "-CAkey", at("ca.key"), "-CAcreateserial", "-out", at("server.pem"),
                           "-days", "2", "-extfile", at("server.ext")}) == 0;
  if (!made) throw std::runtime_error("openssl could not make the test authority");
  ca_pem = tls / "ca.pem";
  ca_text = read_file(ca_pem);
  server = std::make_unique<TlsServer>(dir.path(), tls / "server.pem", tls / "server.key");
}

Fixtures& fixtures() {
  static Fixtures instance;
  return instance;
}

uint16_t closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool run_main_context_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A short wait at most, so that the deadline is looked at even when nothing happens.
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(1000);
  }
  return true;
}

base::Result<std::optional<shell::updater::UpdateInfo>> check_now(
    const shell::updater::Updater& updater) {
  std::optional<base::Result<std::optional<shell::updater::UpdateInfo>>> answer;
  shell::updater::check_for_update(updater, [&](auto result) { answer = std::move(result); });
  if (!run_main_context_until([&] { return answer.has_value(); }))
    return base::Error{"the check did not end"};
  return std::move(*answer);
}

base::Result<std::vector<uint8_t>> download_now(
    const shell::updater::UpdateInfo& update,
    shell::updater::DownloadChunkCallback on_download_chunk,
    shell::updater::DownloadFinishedCallback on_download_finished, uint64_t max_bytes) {
  std::optional<base::Result<std::vector<uint8_t>>> answer;
  shell::updater::download_update(
      update, std::move(on_download_chunk), std::move(on_download_finished),
      [&](auto result) { answer = std::move(result); }, nullptr, max_bytes);
  if (!run_main_context_until([&] { return answer.has_value(); }))
    return base::Error{"the download did not end"};
  return std::move(*answer);
}

shell::updater::Updater test_updater(const std::vector<std::string>& endpoints,
                                     const std::string& version) {
  shell::updater::UpdaterSettings settings;
  for (const auto& e : endpoints) settings.endpoints.push_back(base::Url::parse(e).value());
  settings.pubkey = fixtures().key.pubkey_base64();
  shell::updater::TransportOptions transport;
  transport.extra_ca_pem = fixtures().ca_text;
  return shell::updater::make_updater(std::move(settings), base::SemVer::parse(version).value(),
                                      "varuvider", {}, std::move(transport))
      .value();
}

}  // namespace updater_test
