// The update at start-up, end to end: the demo server offers 1.0.8; accepting it downloads,
// verifies and starts the installer, and the program ends with 0; declining downloads nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support/desktop.h"

namespace {

using namespace std::chrono_literals;
using test_support::Process;
namespace fs = std::filesystem;

struct Deployment {
  test_support::TempDir dir;
  std::unique_ptr<Process> portal;
  std::unique_ptr<Process> updates;

  Deployment() {
    portal = std::make_unique<Process>(std::vector<std::string>{
        "python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
    updates = std::make_unique<Process>(std::vector<std::string>{
        "python3", std::string(PROJECT_SOURCE_DIR) + "/demo/update_server/update_server.py",
        "--out", dir.path() + "/release"});
    EXPECT_TRUE(portal->wait_for_output("portal on", 20s)) << portal->output();
    EXPECT_TRUE(updates->wait_for_output("8443", 60s)) << updates->output();
  }
};

// Waits for the update prompt: once the portal page has retitled "main", the only window
// titled with the product name is the prompt.
std::string wait_for_prompt() {
  std::string prompt;
  test_support::eventually(
      [&] {
        if (test_support::windows_named("^Velmoravoru$").empty()) return false;
        auto found = test_support::windows_named("^varuvider$");
        if (found.empty()) return false;
        prompt = found.front();
        return true;
      },
      90s);
  return prompt;
}

void answer(const std::string& window, const std::string& key) {
  test_support::run_to_end({"xdotool", "windowactivate", "--sync", window}, 10s);
  test_support::run_to_end({"xdotool", "key", "--clearmodifiers", key}, 10s);
}

TEST(Update, AcceptingInstallsTheSignedPackageAndEndsWith0) {
  Deployment deployment;
  Process client({VELMORA_BINARY, "a b", "|"}, test_support::program_env(deployment.dir));
  auto prompt = wait_for_prompt();
  ASSERT_FALSE(prompt.empty()) << client.output() << deployment.updates->output();
  answer(prompt, "Return");
  auto code = client.wait_exit(120s);
  ASSERT_TRUE(code.has_value()) << client.output();
  EXPECT_EQ(*code, 0) << client.output();
  EXPECT_TRUE(deployment.updates->wait_for_output(".zip", 5s)) << deployment.updates->output();
  // The test installer writes the arguments it was started with beside itself.
  std::vector<fs::path> recorded;
  ASSERT_TRUE(test_support::eventually(
      [&] {
        recorded.clear();
        for (auto& entry : fs::recursive_directory_iterator(deployment.dir.path() + "/tmp"))
          if (entry.path().filename() == "installer-args.txt") recorded.push_back(entry.path());
        return !recorded.empty();
      },
      30s));
  std::ifstream args(recorded.front());
  std::string text((std::istreambuf_iterator<char>(args)), {});
  // The installer's switches for passive mode, then the program's own start-up arguments.
  EXPECT_EQ(text, "/P\n/R\n/UPDATE\n/ARGS\na b\n|\n");
}

TEST(Update, DecliningDownloadsNothing) {
  Deployment deployment;
  Process client({VELMORA_BINARY}, test_support::program_env(deployment.dir));
  auto prompt = wait_for_prompt();
  ASSERT_FALSE(prompt.empty()) << client.output() << deployment.updates->output();
  answer(prompt, "Escape");
  ASSERT_TRUE(test_support::eventually(
      [] { return test_support::windows_named("^varuvider$").empty(); }, 30s));
  EXPECT_FALSE(client.wait_exit(500ms).has_value()) << client.output();
  client.kill(SIGTERM);
  client.wait_exit(10s);
  EXPECT_TRUE(deployment.updates->wait_for_output("latest.json", 1s));
  EXPECT_EQ(deployment.updates->output().find(".zip"), std::string::npos)
      << deployment.updates->output();
}

}  // namespace
