// The demo deployment's update server against the facility: its manifest, its package signed
// with the demo key, and the test installer it ships, all through the real updater.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "shell/updater/install.h"
#include "shell/updater/update.h"
#include "test_support.h"

extern char** environ;

namespace {

using namespace updater_test;
using namespace shell::updater;

// The demo update server on a free port, building its release into `out`; it ends when
// the value goes.
class DemoServer {
 public:
  explicit DemoServer(const fs::path& out) : out_(out) {
    const fs::path root = PROJECT_SOURCE_DIR;
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<std::string> argv{PYTHON_EXECUTABLE,
                                  (root / "demo/update_server/update_server.py").string(),
                                  "--out",
                                  out.string(),
                                  "--port",
                                  "0",
                                  "--exit-with-stdin"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    stdin_fd_ = in_pipe[1];
    char c;
    while (read(out_pipe[0], &c, 1) == 1 && c != '\n') port_ += c;
    close(out_pipe[0]);
  }
  ~DemoServer() {
    close(stdin_fd_);
    int status;
    if (pid_ > 0) waitpid(pid_, &status, 0);
  }
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // The port it took, empty when it did not start.
  const std::string& port() const { return port_; }
  // The manifest it serves, read again on every request.
  fs::path manifest() const { return out_ / "pc/zudove/qz/latest.json"; }

 private:
  fs::path out_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::string port_;
};

// An updater at version `version` with the demo deployment's endpoint and key, on `port`.
Updater deployment_updater(const std::string& port, const std::string& version) {
  const fs::path root = PROJECT_SOURCE_DIR;
  auto deployment = nlohmann::json::parse(read_file(root / "client/config/deployment.json"));
  std::string endpoint = deployment["updateEndpoint"];
  endpoint.replace(endpoint.find(":8443"), 5, ":" + port);
  UpdaterSettings settings;
  settings.endpoints.push_back(base::Url::parse(endpoint).value());
  settings.pubkey = deployment["updaterPubkey"];
  TransportOptions transport;
  transport.extra_ca_pem = read_file(root / "demo/update_server/tls/ca.pem");
  return make_updater(settings, base::SemVer::parse(version).value(), "varuvider", {}, transport)
      .value();
}

TEST(DemoUpdateServer, ServesAnUpdateThatTheDeploymentAccepts) {
  TempDir dir;
  DemoServer server(dir.path() / "out");
  ASSERT_FALSE(server.port().empty());
  auto updater = deployment_updater(server.port(), "1.0.7");

  auto found = check_now(updater);
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_TRUE(found->has_value());
  const UpdateInfo& info = **found;
  EXPECT_EQ(info.version, "1.0.8");
  auto bytes = download_now(info);
  ASSERT_TRUE(bytes.ok()) << bytes.message();

  InstallHooks hooks;
  hooks.temp_dir = dir.path();
  int exit_code = -1;
  hooks.exit_process = [&](int code) { exit_code = code; };
  ASSERT_TRUE(install_update(info, std::move(bytes).value(), hooks).ok());
  EXPECT_EQ(exit_code, 0);
  fs::path record;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("varuvider-1.0.8-updater-", 0) == 0) {
      record = entry.path() / "installer-args.txt";
    }
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(read_file(record), "/P\n/R\n/UPDATE\n/ARGS\n");
}

// A server that answers with a manifest nested far too deeply makes the check fail with the
// reader's error, whatever the manifest's version, and the updater works on afterwards.
TEST(DemoUpdateServer, DeeplyNestedManifestsFailTheCheck) {
  TempDir dir;
  DemoServer server(dir.path() / "out");
  ASSERT_FALSE(server.port().empty());
  const std::string genuine = read_file(server.manifest());
  auto updater = deployment_updater(server.port(), "1.0.7");
  auto arrays = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  const std::string hostile[] = {
      arrays(60'000),
      R"({"version": "1.0.6", "platforms": {"linux-x86_64": {"url": "https://127.0.0.1/p.zip",)"
      R"( "signature": "s"}}, "extra": )" +
          arrays(200'000) + "}",
      std::string(1'000'000, '['),
  };
  for (const auto& manifest : hostile) {
    write_file(server.manifest(), manifest);
    auto found = check_now(updater);
    ASSERT_FALSE(found.ok()) << manifest.substr(0, 60);
    EXPECT_NE(found.message().find("is invalid: parse error at line 1, column "), std::string::npos)
        << found.message();
    EXPECT_NE(found.message().find("nest deeper than 128 levels"), std::string::npos)
        << found.message();
  }
  write_file(server.manifest(), genuine);
  auto found = check_now(updater);
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "1.0.8");
}

}  // namespace
