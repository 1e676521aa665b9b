// Start-up of the real program: the main window on the demo portal, and a failed start.
#include <gtest/gtest.h>

#include "test_support/desktop.h"

namespace {

using namespace std::chrono_literals;
using test_support::Process;

TEST(Startup, OpensMainOnTheDemoPortal) {
  test_support::TempDir dir;
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("portal on", 20s)) << portal.output();
  Process client({VELMORA_BINARY}, test_support::program_env(dir));
  ASSERT_TRUE(portal.wait_for_output("GET /pc.php", 60s)) << client.output();
  // The page-load hook titles the main window once the portal page starts loading.
  EXPECT_TRUE(test_support::eventually(
      [] { return !test_support::windows_named("^Velmoravoru$").empty(); }, 60s))
      << client.output();
  EXPECT_FALSE(client.wait_exit(0ms).has_value()) << client.output();
}

TEST(Startup, AContextThatFailsToBuildEndsWith101AndNoWindow) {
  test_support::TempDir dir;
  Process client({VELMORA_FAILING_CONTEXT_BINARY}, test_support::program_env(dir));
  auto code = client.wait_exit(30s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 101);
  auto out = client.output();
  const std::string message = "the generated application context failed to be created\n";
  auto first = out.find(message);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(message, first + 1), std::string::npos) << "written twice: " << out;
  EXPECT_NE(out.find("injected failure"), std::string::npos) << out;
  EXPECT_TRUE(test_support::windows_named("varuvider").empty());
}

}  // namespace
