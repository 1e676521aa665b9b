// The built program on the Wayland session that the test runs in, against a portal of loopback
// pages on port 8001 (the session's network is the test's own).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
#include "tests/support/wayland.h"

namespace wayland_tests {

using namespace std::chrono_literals;
using test_support::Process;
using test_support::WaylandWindow;

inline constexpr auto kBound = test_support::kPatience;
inline constexpr const char* kMainTitle = "Velmoravoru";
inline constexpr const char* kAppId = "cn.velmora.www";
inline constexpr const char* kNotice = "This desktop offers no system-wide shortcuts";

class ProgramOnWayland : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyboard_ = test_support::plug_in_keyboard().release(); }
  static void TearDownTestSuite() { delete keyboard_; }
  static inline Process* keyboard_ = nullptr;

  static std::vector<std::string> demo_portal() {
    return {"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"};
  }
  static std::vector<std::string> history_pages() {
    return {"python3", std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/history/server.py",
            "8001"};
  }

  // Starts the portal and the program, and waits for the page's request `ready` and the main
  // window.
  void start(std::vector<std::string> portal, const std::string& ready,
             std::map<std::string, std::string> env = {}) {
    portal_ = std::make_unique<Process>(std::move(portal));
    ASSERT_TRUE(portal_->wait_for_output("on http://localhost:8001", 20s)) << portal_->output();
    env_ = test_support::program_env(dir_);
    // The runtime folder is the session's, where the compositor's socket is: the web engine's
    // sandbox finds the display only there. Each start of a test has it to itself.
    env_["XDG_RUNTIME_DIR"] = std::getenv("XDG_RUNTIME_DIR");
    env_.merge(env);
    client_ = std::make_unique<Process>(std::vector<std::string>{VELMORA_BINARY}, env_);
    ASSERT_TRUE(portal_->wait_for_output(ready, kBound)) << client_->output();
    ASSERT_TRUE(wait_for_main([](const WaylandWindow&) { return true; })) << client_->output();
  }

  // Waits until the main window is there in a state that `holds`.
  bool wait_for_main(const std::function<bool(const WaylandWindow&)>& holds) {
    return test_support::eventually(
        [&] {
          auto main = test_support::wayland_window(kMainTitle);
          return main && holds(*main);
        },
        kBound);
  }
  bool main_shown() { return test_support::wayland_window(kMainTitle).has_value(); }

  // Another program's window in front, with the keyboard focus.
  void put_another_window_in_front() {
    other_ = std::make_unique<Process>(std::vector<std::string>{KEY_WINDOW, "other"});
    ASSERT_TRUE(other_->wait_for_output("focused", kBound)) << other_->output();
    ASSERT_TRUE(test_support::eventually(
        [] {
          auto other = test_support::wayland_window("other");
          return other && other->focused;
        },
        kBound));
  }

  static void keys(const std::vector<std::string>& names) {
    ASSERT_TRUE(test_support::type_keys(names));
  }

  // Starts the program again, as a launcher does with its token; its exit code.
  std::optional<int> start_again(const std::string& token) {
    auto env = env_;
    if (!token.empty()) env["XDG_ACTIVATION_TOKEN"] = token;
    Process second({VELMORA_BINARY}, env);
    auto code = second.wait_exit(kBound);
    EXPECT_TRUE(code.has_value()) << second.output();
    return code;
  }

  test_support::TempDir dir_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Process> portal_;
  std::unique_ptr<Process> client_;
  std::unique_ptr<Process> other_;
};

}  // namespace wayland_tests
