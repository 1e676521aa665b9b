// The updater tests' fixtures: real minisign keys, a test authority made with openssl, and the
// scripted HTTPS server on 127.0.0.1 that the test process starts and ends itself.
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "base/base64.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace updater_test {

int run_program(const std::vector<std::string>& argv) {
  // The tools' chatter stays out of the test log; their exit status says enough.
  return test_support::run_to_end(argv, std::chrono::minutes(2)).code;
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string base64_of(std::string_view text) { return base::base64_encode(text); }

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
  server = std::make_unique<RouteServer>(dir.path(), tls / "server.pem", tls / "server.key");
}

Fixtures& fixtures() {
  static Fixtures instance;
  return instance;
}

long process_status_kib(const std::string& field) {
  std::istringstream status(read_file("/proc/self/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return 0;
}

uint16_t closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("no port of the loopback could be taken");
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

base::Result<std::optional<shell::updater::UpdateInfo>> check_now(
    const shell::updater::Updater& updater) {
  std::optional<base::Result<std::optional<shell::updater::UpdateInfo>>> answer;
  shell::updater::check_for_update(updater, [&](auto result) { answer = std::move(result); });
  if (!test_support::loop_until([&] { return answer.has_value(); }, std::chrono::minutes(2)))
    return base::Error{"the check did not end"};
  return std::move(*answer);
}

base::Result<shell::updater::PackageFile> download_now(
    const shell::updater::UpdateInfo& update,
    shell::updater::DownloadChunkCallback on_download_chunk,
    shell::updater::DownloadFinishedCallback on_download_finished,
    shell::updater::DownloadOptions options) {
  std::optional<base::Result<shell::updater::PackageFile>> answer;
  shell::updater::download_update(
      update, std::move(on_download_chunk), std::move(on_download_finished),
      [&](auto result) { answer = std::move(result); }, std::move(options));
  if (!test_support::loop_until([&] { return answer.has_value(); }, std::chrono::minutes(2)))
    return base::Error{"the download did not end"};
  return std::move(*answer);
}

shell::updater::PackageFile package_of(std::string_view bytes, const fs::path& temp) {
  auto package =
      shell::updater::PackageFile::create(temp, "varuvider-1.0.8-updater-", "download").value();
  if (!package.write(bytes).ok() || !package.close().ok())
    throw std::runtime_error("the package could not be written");
  return package;
}

shell::updater::PackageFile package_of(const std::vector<uint8_t>& bytes, const fs::path& temp) {
  return package_of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    temp);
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

base::Result<void> InstallerStarter::operator()(const shell::ProcessCommand& command) {
  std::vector<std::string> argv{command.program};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  started_.push_back(std::make_unique<test_support::Process>(std::move(argv)));
  return base::ok();
}

}  // namespace updater_test
