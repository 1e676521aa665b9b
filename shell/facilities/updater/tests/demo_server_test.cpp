// The demo deployment's update server against the facility: its manifest, its package signed
// with the demo key, and the test installer it ships, all through the real updater.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "shell/facilities/updater/install.h"
#include "shell/facilities/updater/update.h"
#include "test_support.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace {

using namespace updater_test;
using namespace shell::updater;

// The demo update server on a free port, building its release into `out`; it ends when
// the value goes.
class DemoServer {
 public:
  explicit DemoServer(const fs::path& out) : out_(out) {
    const fs::path root = PROJECT_SOURCE_DIR;
    test_support::ProcessOptions options;
    options.with_input = true;
    options.merge_errors = false;
    process_ = std::make_unique<test_support::Process>(
        std::vector<std::string>{PYTHON_EXECUTABLE,
                                 (root / "demo/update_server/update_server.py").string(), "--out",
                                 out.string(), "--port", "0", "--exit-with-stdin"},
        std::move(options));
    // The first line is the port, once it listens.
    port_ = process_->next_line(test_support::kPatience).value_or("");
  }

  // The port it took, empty when it did not start.
  const std::string& port() const { return port_; }
  // The manifest it serves, read again on every request.
  fs::path manifest() const { return out_ / "pc/zudove/qz/latest.json"; }

 private:
  fs::path out_;
  std::unique_ptr<test_support::Process> process_;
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
  DownloadOptions options;
  options.temp_dir = dir.path();
  auto package = download_now(info, nullptr, nullptr, std::move(options));
  ASSERT_TRUE(package.ok()) << package.message();

  InstallHooks hooks;
  InstallerStarter starter;
  hooks.start_installer = std::ref(starter);
  int exit_code = -1;
  hooks.exit_process = [&](int code) { exit_code = code; };
  ASSERT_TRUE(install_update(info, std::move(package).value(), hooks).ok());
  EXPECT_EQ(exit_code, 0);
  fs::path record;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("varuvider-1.0.8-updater-", 0) == 0) {
      record = entry.path() / "installer-args.txt";
    }
  }
  // The installer runs on by itself and writes its arguments beside itself.
  EXPECT_TRUE(test_support::eventually([&] {
    return read_file(record) == "/P\n/R\n/UPDATE\n/ARGS\n";
  })) << read_file(record);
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
