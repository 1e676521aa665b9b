// The update check as the program runs it, against the headless backend and a loopback HTTP
// server: silent and menu checks, the prompt, and what an accepted update does.
#include "client/src/app_update.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/base64.h"
#include "client/src/mute_help.h"
#include "client/src/tray.h"
#include "program_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/route_server.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using client::testing::ProgramTest;

const fs::path kRoot = PROJECT_SOURCE_DIR;

using test_support::read_file;
using test_support::write_file;

// A package signed with the demo deployment's key by the minisign tool.
std::string demo_signature(const fs::path& file) {
  fs::path signature = file.string() + ".minisig";
  auto signed_file = test_support::run_to_end(
      {"minisign", "-S", "-s", (kRoot / "demo/update-key/demo.key").string(), "-m", file.string(),
       "-x", signature.string()},
      test_support::kPatience);
  EXPECT_EQ(signed_file.code, 0) << "minisign could not sign " << file << ": "
                                 << signed_file.output;
  return base::base64_encode(read_file(signature));
}

class AppUpdate : public ProgramTest {
 protected:
  void SetUp() override {
    // Work folders of accepted updates land here instead of the shared temporary folder.
    if (const char* tmpdir = getenv("TMPDIR")) saved_tmpdir_ = tmpdir;
    setenv("TMPDIR", dir_.c_str(), 1);
    server_ = std::make_unique<test_support::RouteServer>(dir_);
    base_ = server_->url("");

    ProgramTest::SetUp();
    use_settings({{"endpoints", {base_ + "/latest.json"}}});
  }

  void TearDown() override {
    stop_server();
    if (saved_tmpdir_)
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // The server ends, and with it every connection it holds.
  void stop_server() { server_.reset(); }

  // Plain HTTP on loopback, so the settings set the insecure switch; TLS is the facility's.
  void use_settings(nlohmann::json settings) {
    if (!settings.contains("pubkey"))
      settings["pubkey"] = base::base64_encode(read_file(kRoot / "demo/update-key/demo.pub"));
    settings["dangerousInsecureTransportProtocol"] = true;
    auto context = client::testing::make_context();
    context.config.pluginSettings["updater"] = settings;
    runtime = shell::headless::HeadlessRuntime::create(std::move(context));
    app = std::make_unique<shell::AppHandle>(runtime->handle());
    runtime->add_window("main");
  }

  void serve_release(const std::string& version, const std::string& package,
                     bool sign_other_bytes = false) {
    fs::path file = dir_ / "package.bin";
    write_file(file, sign_other_bytes ? package + "!" : package);
    std::string signature = demo_signature(file);
    write_file(file, package);
    nlohmann::json manifest = {
        {"version", version},
        {"platforms",
         {{"linux-x86_64", {{"url", base_ + "/package.bin"}, {"signature", signature}}}}}};
    nlohmann::json routes = {{"/latest.json", {{"body", manifest.dump()}}},
                             {"/package.bin", {{"body_file", file.string()}}}};
    server_->set_routes(routes);
  }

  std::vector<std::string> requested_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : server_->requests()) paths.push_back(request["path"]);
    return paths;
  }

  // Runs a check to its end, driving the main context where its transfers run.
  base::Result<void> check(bool silent) {
    std::optional<base::Result<void>> outcome;
    client::check_update(*app, silent, [&](base::Result<void> result) { outcome = result; });
    if (!test_support::loop_until([&] { return outcome.has_value(); }))
      return base::Error{"the check did not end"};
    return *outcome;
  }

  bool logged(const std::string& entry) const {
    auto entries = log();
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  }

  test_support::TempDir temp_;
  const fs::path& dir_ = temp_.path();
  std::optional<std::string> saved_tmpdir_;
  std::unique_ptr<test_support::RouteServer> server_;
  std::string base_;
};

TEST_F(AppUpdate, UpToDate) {
  serve_release("1.0.7", "MZ");
  EXPECT_TRUE(check(true).ok());
  EXPECT_TRUE(runtime->dialogs().empty());

  EXPECT_TRUE(check(false).ok());
  auto dialogs = runtime->dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "varuvider");
  EXPECT_EQ(dialogs[0].message, "当前已是最新版本");
  EXPECT_EQ(dialogs[0].kind, shell::MessageDialogKind::info);
  EXPECT_EQ(dialogs[0].buttons.kind, shell::MessageDialogButtons::Kind::ok);
  EXPECT_FALSE(dialogs[0].parent.has_value());
  EXPECT_EQ(requested_paths(), (std::vector<std::string>{"/latest.json", "/latest.json"}));
}

TEST_F(AppUpdate, FailuresShowNothing) {
  // The host cannot be reached: an endpoint where nothing listens.
  use_settings({{"endpoints", {"http://127.0.0.1:1/latest.json"}}});
  EXPECT_FALSE(check(false).ok());
  // No endpoint at all: the updater cannot be made.
  use_settings(nlohmann::json::object());
  auto checked = check(false);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.message(), "Updater does not have any endpoints set.");
  EXPECT_TRUE(runtime->dialogs().empty());
}

TEST_F(AppUpdate, PromptDeclined) {
  serve_release("1.0.8", "MZ");
  runtime->answer_dialogs({false});
  // The prompt shows although the start-up check is silent.
  EXPECT_TRUE(check(true).ok());
  auto dialogs = runtime->dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "varuvider");
  EXPECT_EQ(dialogs[0].message, "发现新的版本，是否更新？");
  EXPECT_EQ(dialogs[0].buttons.kind, shell::MessageDialogButtons::Kind::ok_cancel_custom);
  EXPECT_EQ(dialogs[0].buttons.accept_label, "立即更新");
  EXPECT_EQ(dialogs[0].buttons.decline_label, "暂不更新");
  EXPECT_EQ(requested_paths(), std::vector<std::string>{"/latest.json"});
}

TEST_F(AppUpdate, AcceptedUpdateThatCannotInstall) {
  struct Case {
    const char* name;
    std::string package;
    bool sign_other_bytes;
    bool fail_start;
    const char* message_part;
    const char* pubkey = nullptr;  // the configured key when not the deployment's
  };
  const Case cases[] = {
      {"unrecognised package", "#!/bin/sh\n", false, false, "invalid updater binary format"},
      {"signature of other bytes", "MZ", true, false, "signature"},
      {"installer cannot be started", "MZ", false, true, "scripted failure"},
      // A key that cannot verify anything does not stop the program: each attempt fails.
      {"unusable public key", "MZ", false, false, "the public key", "aGVsbG8K"},
  };
  for (const auto& c : cases) {
    nlohmann::json settings = {{"endpoints", {base_ + "/latest.json"}}};
    if (c.pubkey) settings["pubkey"] = c.pubkey;
    use_settings(settings);
    serve_release("1.0.8", c.package, c.sign_other_bytes);
    if (c.fail_start) runtime->fail("spawn_process");
    runtime->answer_dialogs({true});
    auto checked = check(false);
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_NE(checked.message().find(c.message_part), std::string::npos)
        << c.name << ": " << checked.message();
    // Downloaded without a further dialog, and the program runs on untouched.
    EXPECT_EQ(requested_paths().back(), "/package.bin") << c.name;
    EXPECT_EQ(runtime->dialogs().size(), 1u) << c.name;
    EXPECT_FALSE(logged("clean_up_before_exit")) << c.name;
    EXPECT_FALSE(runtime->exit_code().has_value()) << c.name;
  }
}

TEST_F(AppUpdate, StalledServersHoldNoWorker) {
  // One server that never answers and one that sends its head a byte a second. (The stall
  // bound that ends such a check is the facility's, tested there.)
  server_->set_routes(
      {{"/silent", {{"stall", "silent"}}}, {"/trickle", {{"stall", "head"}, {"every", 1.0}}}});
  use_settings({{"endpoints", {base_ + "/silent", base_ + "/trickle"}}});
  // The tasks run on two workers of the test's own, as the shell's pool on a 2-core machine.
  runtime->queue_tasks(true);
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        runtime->run_pending();
        std::this_thread::sleep_for(1ms);
      }
    });
  }

  std::mutex mutex;
  std::vector<std::string> outcomes;
  constexpr int kMenuChecks = 8;
  constexpr int kReadChecks = 4;
  for (int i = 0; i < kMenuChecks; ++i)
    client::on_tray_menu_event(*app, shell::MenuEvent{"version"});
  for (int i = 0; i < kReadChecks; ++i) {
    shell::spawn_async_task(*app, [&, task_app = shell::clone_app_handle(*app)] {
      client::check_update(task_app, false, [&](base::Result<void> result) {
        std::lock_guard lock(mutex);
        outcomes.push_back(result.ok() ? "ok" : result.message());
      });
    });
  }
  auto ended = [&] {
    std::lock_guard lock(mutex);
    return outcomes.size();
  };
  // Every check is under way at once, and the help dialog's task runs while they wait.
  client::on_tray_menu_event(*app, shell::MenuEvent{"help"});
  EXPECT_TRUE(test_support::loop_until([&] {
    return requested_paths().size() == kMenuChecks + kReadChecks;
  })) << requested_paths().size();
  EXPECT_TRUE(test_support::loop_until([&] { return !runtime->dialogs().empty(); }));
  EXPECT_EQ(ended(), 0u) << "a check ended before the help dialog was shown";
  ASSERT_EQ(runtime->dialogs().size(), 1u);
  EXPECT_EQ(runtime->dialogs()[0].title, client::kHelpTitle);

  // Once the server goes, every check ends with an error and the program runs on.
  stop_server();
  ASSERT_TRUE(test_support::loop_until([&] { return ended() == kReadChecks; }));
  for (const auto& outcome : outcomes) EXPECT_NE(outcome, "ok");
  EXPECT_EQ(runtime->dialogs().size(), 1u);
  EXPECT_FALSE(runtime->exit_code().has_value());
  stop = true;
  for (auto& worker : workers) worker.join();
}

TEST_F(AppUpdate, AcceptedUpdateStartsTheInstallerAndExitsWithZero) {
  serve_release("1.0.8", "MZ installer");
  runtime->answer_dialogs({true});
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto checked = check(true);
        // Reached only when the installation did not end the process.
        std::fprintf(stderr, "returned: %s\n", checked.ok() ? "ok" : checked.message().c_str());
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
