// Page commands in the real program: "greet" answers pages of every origin, a remote page is
// refused what the grant table does not give it, with the refusal's exact text, and the opener
// opens what its scope admits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/url.h"
#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
using test_support::Process;

// The report that a page of the fixture sent to `server`.
nlohmann::json report_of(Process& server) {
  EXPECT_TRUE(server.wait_for_output("GET /report?", kPatience)) << server.output();
  auto out = server.output();
  auto at = out.find("GET /report?") + 12;
  return nlohmann::json::parse(base::percent_decode(out.substr(at, out.find(' ', at) - at)));
}

TEST(PageCommands, GreetForEveryOriginAndRefusalsForWhatIsNotGranted) {
  test_support::TempDir dir;
  const std::string root = std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/commands";
  const std::string server = std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py";
  Process development({"python3", server, "8001", root});
  Process other({"python3", server, "8002", root});
  ASSERT_TRUE(development.wait_for_output("portal on", kPatience));
  ASSERT_TRUE(other.wait_for_output("portal on", kPatience));
  // A stand-in for the desktop's opener records the argument array it was given.
  const std::string bin = dir.path() / "bin", opened = dir.path() / "opened.txt";
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/xdg-open")
      << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << opened << "'; done\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  auto env = test_support::program_env(dir);
  env["PATH"] = bin + ":/usr/local/bin:/usr/bin:/bin";
  Process client({VELMORA_BINARY}, env);

  const std::string greeting =
      "Hello, 玩家 <b>&! This greeting was made by the client's native side!";
  auto granted = report_of(development);
  EXPECT_EQ(granted["origin"], "http://localhost:8001");
  EXPECT_EQ(granted["greet"]["ok"], greeting) << granted.dump();
  EXPECT_EQ(granted["unknown"]["error"], "Command greeting not found") << granted.dump();
  EXPECT_EQ(granted["setSize"]["error"], "Command plugin:window|set_size not allowed by ACL")
      << granted.dump();
  EXPECT_TRUE(granted["setTitle"].contains("ok")) << granted.dump();
  EXPECT_TRUE(granted["openMail"].contains("ok")) << granted.dump();
  EXPECT_EQ(granted["openFile"]["error"], "Not allowed to open url file:///etc/passwd")
      << granted.dump();
  auto opened_text = [&] { return test_support::read_file(opened); };
  EXPECT_TRUE(
      test_support::eventually([&] { return opened_text().find('\n') != std::string::npos; }));
  EXPECT_EQ(opened_text(), "mailto:player@velmora.example\n");

  auto remote = report_of(other);
  EXPECT_EQ(remote["origin"], "http://127.0.0.1:8002");
  EXPECT_EQ(remote["greet"]["ok"], greeting) << remote.dump();
  auto bad = remote["greetBadName"]["error"].get<std::string>();
  EXPECT_NE(bad.find("`name`"), std::string::npos) << bad;
  EXPECT_EQ(remote["setTitle"]["error"], "Command plugin:window|set_title not allowed by ACL")
      << remote.dump();
  EXPECT_EQ(remote["setSize"]["error"], "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(remote["openMail"]["error"], "Command plugin:opener|open_url not allowed by ACL");
}

}  // namespace
