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

TEST(DemoUpdateServer, ServesAnUpdateThatTheDeploymentAccepts) {
  const fs::path root = PROJECT_SOURCE_DIR;
  auto deployment = nlohmann::json::parse(read_file(root / "client/config/deployment.json"));
  TempDir dir;

  int in_pipe[2];
  int out_pipe[2];
  ASSERT_EQ(pipe(in_pipe), 0);
  ASSERT_EQ(pipe(out_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<std::string> argv{PYTHON_EXECUTABLE,
                                (root / "demo/update_server/update_server.py").string(),
                                "--out",
                                (dir.path() / "out").string(),
                                "--port",
                                "0",
                                "--exit-with-stdin"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  std::string port;
  char c;
  while (read(out_pipe[0], &c, 1) == 1 && c != '\n') port += c;
  close(out_pipe[0]);
  ASSERT_FALSE(port.empty());

  // The deployment's endpoint and key, on the port this server took.
  std::string endpoint = deployment["updateEndpoint"];
  endpoint.replace(endpoint.find(":8443"), 5, ":" + port);
  UpdaterSettings settings;
  settings.endpoints.push_back(base::Url::parse(endpoint).value());
  settings.pubkey = deployment["updaterPubkey"];
  TransportOptions transport;
  transport.extra_ca_pem = read_file(root / "demo/update_server/tls/ca.pem");
  auto updater =
      make_updater(settings, base::SemVer::parse("1.0.7").value(), "varuvider", {}, transport)
          .value();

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

  close(in_pipe[1]);
  int status;
  waitpid(pid, &status, 0);
}

}  // namespace
