// The update at start-up, end to end: the demo server offers 1.0.8; accepting it downloads,
// verifies and starts the installer, and the program ends with 0; declining downloads nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
using test_support::Process;
namespace fs = std::filesystem;

struct Deployment {
  test_support::TempDir dir;
  std::unique_ptr<Process> portal;
  std::unique_ptr<Process> updates;

  // `update_server_options` are handed to the demo update server, `--stall` for instance.
  explicit Deployment(std::vector<std::string> update_server_options = {}) {
    portal = std::make_unique<Process>(std::vector<std::string>{
        "python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
    std::vector<std::string> update_server{
        "python3", std::string(PROJECT_SOURCE_DIR) + "/demo/update_server/update_server.py",
        "--out", dir.path().string() + "/release"};
    update_server.insert(update_server.end(), update_server_options.begin(),
                         update_server_options.end());
    updates = std::make_unique<Process>(std::move(update_server));
    EXPECT_TRUE(portal->wait_for_output("portal on", kPatience)) << portal->output();
    EXPECT_TRUE(updates->wait_for_output("8443", kPatience)) << updates->output();
  }
};

// Waits for the update prompt: once the portal page has retitled "main", the only window
// titled with the product name is the prompt.
std::string wait_for_prompt() {
  std::string prompt;
  test_support::eventually([&] {
    if (test_support::windows_named("^Velmoravoru$").empty()) return false;
    auto found = test_support::windows_named("^varuvider$");
    if (found.empty()) return false;
    prompt = found.front();
    return true;
  });
  return prompt;
}

void answer(const std::string& window, const std::string& key) {
  test_support::run_to_end({"xdotool", "windowactivate", "--sync", window}, kPatience);
  test_support::run_to_end({"xdotool", "key", "--clearmodifiers", key}, kPatience);
}

TEST(Update, AcceptingInstallsTheSignedPackageAndEndsWith0) {
  Deployment deployment;
  Process client({VELMORA_BINARY, "a b", "|"}, test_support::program_env(deployment.dir));
  auto prompt = wait_for_prompt();
  ASSERT_FALSE(prompt.empty()) << client.output() << deployment.updates->output();
  answer(prompt, "Return");
  auto code = client.wait_exit(kPatience);
  ASSERT_TRUE(code.has_value()) << client.output();
  EXPECT_EQ(*code, 0) << client.output();
  EXPECT_TRUE(deployment.updates->wait_for_output(".zip", kPatience))
      << deployment.updates->output();
  // The test installer writes the arguments it was started with beside itself.
  std::vector<fs::path> recorded;
  ASSERT_TRUE(test_support::eventually([&] {
    recorded.clear();
    for (auto& entry : fs::recursive_directory_iterator(deployment.dir.path().string() + "/tmp"))
      if (entry.path().filename() == "installer-args.txt") recorded.push_back(entry.path());
    return !recorded.empty();
  }));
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
  ASSERT_TRUE(
      test_support::eventually([] { return test_support::windows_named("^varuvider$").empty(); }));
  // The program runs on: it takes the hand-over of a second start, which then ends with 0.
  Process again({VELMORA_BINARY}, test_support::program_env(deployment.dir));
  auto handed_over = again.wait_exit(kPatience);
  ASSERT_TRUE(handed_over.has_value()) << again.output();
  EXPECT_EQ(*handed_over, 0) << again.output();
  EXPECT_FALSE(client.wait_exit(0ms).has_value()) << client.output();
  client.kill(SIGTERM);
  client.wait_exit(kPatience);
  EXPECT_TRUE(deployment.updates->wait_for_output("latest.json", kPatience));
  EXPECT_EQ(deployment.updates->output().find(".zip"), std::string::npos)
      << deployment.updates->output();
}

bool in_full_screen(const std::string& window) {
  return test_support::window_property(window, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") !=
         std::string::npos;
}

// A manifest of 100,000 platform entries (4 MB) is read while the window answers: F11, pressed
// as the manifest goes out, takes the main window to full screen while the manifest is read,
// and its prompt comes all the same.
TEST(Update, AManifestOfManyEntriesLeavesTheWindowAnswering) {
  Deployment deployment({"--extra-platforms", "100000"});
  Process client({VELMORA_BINARY}, test_support::program_env(deployment.dir));
  ASSERT_FALSE(test_support::wait_for_window("^Velmoravoru$").empty()) << client.output();
  ASSERT_TRUE(deployment.updates->wait_for_output("latest.json", test_support::kPatience))
      << deployment.updates->output();
  std::string main = test_support::window_named("^Velmoravoru$");
  test_support::run_to_end({"xdotool", "key", "F11"}, 10s);
  ASSERT_TRUE(test_support::eventually([&] { return in_full_screen(main); }, 20s))
      << client.output();
  auto prompt = wait_for_prompt();
  ASSERT_FALSE(prompt.empty()) << client.output() << deployment.updates->output();
  answer(prompt, "Escape");
  EXPECT_FALSE(client.wait_exit(100ms).has_value()) << client.output();
}

// The tray menu's n-th item (1 = top), chosen with the keyboard once the menu is open.
void choose_tray_menu_item(int n) {
  // The icon's centre, once the tray host has embedded it at its real size.
  int x = 0, y = 0;
  ASSERT_TRUE(test_support::eventually([&] {
    std::string icon = test_support::window_named("^qirvo游戏$");
    if (icon.empty()) return false;
    auto geometry = test_support::run_output({"xdotool", "getwindowgeometry", "--shell", icon});
    auto field = [&](const std::string& key) {
      size_t at = geometry.find("\n" + key + "=");
      return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 2));
    };
    x = field("X") + field("WIDTH") / 2;
    y = field("Y") + field("HEIGHT") / 2;
    return field("WIDTH") > 1 && field("HEIGHT") > 1;
  })) << "no tray icon";
  test_support::run_to_end(
      {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "3"}, kPatience);
  // The menu is the program's own pop-up at the top of the window tree.
  auto menu_is_open = [] {
    std::istringstream ids(test_support::run_output(
        {"xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--classname", "velmora"}));
    for (std::string id; ids >> id;) {
      if (test_support::window_property(id, "_NET_WM_WINDOW_TYPE")
              .find("_NET_WM_WINDOW_TYPE_POPUP_MENU") != std::string::npos)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(test_support::eventually(menu_is_open)) << "the tray menu did not open";
  std::vector<std::string> keys{"xdotool", "key"};
  for (int i = 0; i < n; ++i) keys.push_back("Down");
  keys.push_back("Return");
  test_support::run_to_end(keys, kPatience);
  test_support::run_to_end({"xdotool", "mousemove", "20", "500"}, kPatience);
}

TEST(Update, WithAStalledServerTheMenuStillAnswersAfterManyChecks) {
  Deployment deployment({"--stall", "silent"});
  Process client({VELMORA_BINARY}, test_support::program_env(deployment.dir));
  ASSERT_FALSE(test_support::wait_for_window("^Velmoravoru$").empty()) << client.output();
  // The start-up check and then many from the menu's "版本" item, more than the runtime has
  // workers; none of them gets an answer.
  constexpr int kChecks = 10;
  for (int i = 0; i < kChecks; ++i) choose_tray_menu_item(7);
  EXPECT_TRUE(test_support::eventually([&] {
    return test_support::count_of(deployment.updates->output(), "stalled GET") >= kChecks + 1;
  })) << deployment.updates->output();
  // The help item's task still runs at once.
  choose_tray_menu_item(6);
  EXPECT_FALSE(test_support::wait_for_window("^使用帮助$").empty()) << client.output();
  EXPECT_FALSE(client.wait_exit(100ms).has_value()) << client.output();
}

}  // namespace
