// Start-up of the real program: the main window on the demo portal, and a failed start.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support/process.h"

namespace {

using namespace std::chrono_literals;
using test_support::Process;

// The program's private folders for one test, so that runs do not share an instance lock.
std::map<std::string, std::string> private_env(const test_support::TempDir& dir) {
  for (auto sub : {"/data", "/config", "/cache", "/runtime"})
    std::filesystem::create_directories(dir.path() + sub);
  std::filesystem::permissions(dir.path() + "/runtime", std::filesystem::perms::owner_all);
  return {{"HOME", dir.path()},
          {"XDG_DATA_HOME", dir.path() + "/data"},
          {"XDG_CONFIG_HOME", dir.path() + "/config"},
          {"XDG_CACHE_HOME", dir.path() + "/cache"},
          {"XDG_RUNTIME_DIR", dir.path() + "/runtime"}};
}

std::string windows_named(const std::string& name) {
  auto found = test_support::run_to_end({"xdotool", "search", "--name", name}, 10s);
  return found.output;
}

TEST(Startup, OpensMainOnTheDemoPortal) {
  test_support::TempDir dir;
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("portal on", 20s)) << portal.output();
  Process client({VELMORA_BINARY}, private_env(dir));
  ASSERT_TRUE(portal.wait_for_output("GET /pc.php", 60s)) << client.output();
  // The page-load hook titles the main window once the portal page starts loading.
  EXPECT_TRUE(test_support::eventually([] { return !windows_named("^Velmoravoru$").empty(); }, 60s))
      << client.output();
  EXPECT_FALSE(client.wait_exit(0ms).has_value()) << client.output();
}

TEST(Startup, AContextThatFailsToBuildEndsWith101AndNoWindow) {
  test_support::TempDir dir;
  Process client({VELMORA_FAILING_CONTEXT_BINARY}, private_env(dir));
  auto code = client.wait_exit(30s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 101);
  auto out = client.output();
  const std::string message = "the generated application context failed to be created\n";
  auto first = out.find(message);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(message, first + 1), std::string::npos) << "written twice: " << out;
  EXPECT_NE(out.find("injected failure"), std::string::npos) << out;
  EXPECT_TRUE(windows_named("varuvider").empty());
}

}  // namespace
