// Soak tests of the built program: a minute of one kind of page traffic each, after which the
// program still runs, every call that the page made was answered with the answer it should
// get, and every window that the pages opened has gone again.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
using test_support::Process;

constexpr int kLoadSeconds = 60;
// The load, then the start before it and the answers still in flight after it.
constexpr auto kReportBound = std::chrono::seconds(kLoadSeconds) + kPatience;
const std::string kFinal = "soak report: {\"final\":true";

std::unique_ptr<Process> soak_portal(int port, const std::string& load) {
  auto portal = std::make_unique<Process>(std::vector<std::string>{
      "python3", std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/soak/server.py",
      std::to_string(port), load, std::to_string(kLoadSeconds)});
  EXPECT_TRUE(portal->wait_for_output("soak portal", kPatience)) << portal->output();
  return portal;
}

// The page's final report to `portal`, once the load has run its time.
nlohmann::json final_report(Process& portal, Process& client) {
  if (!portal.wait_for_output(kFinal, kReportBound)) {
    ADD_FAILURE() << "no final report\n" << portal.output() << client.output();
    return nlohmann::json::object();
  }
  auto out = portal.output();
  auto at = out.find(kFinal) + std::string("soak report: ").size();
  return nlohmann::json::parse(out.substr(at, out.find('\n', at) - at));
}

// Every call was answered, and each command only ever with the answer it should get.
void expect_every_call_answered(const nlohmann::json& calls,
                                const std::map<std::string, std::string>& answers) {
  ASSERT_TRUE(calls.contains("sent")) << calls.dump();
  EXPECT_GT(calls["sent"].get<int>(), 0);
  EXPECT_EQ(calls["answered"], calls["sent"]);
  EXPECT_EQ(calls["inFlight"], 0);
  int counted = 0;
  for (const auto& [command, kinds] : calls["answers"].items()) {
    ASSERT_TRUE(answers.count(command)) << "a call of " << command << " was not made";
    EXPECT_EQ(kinds.size(), 1u) << command << ": " << kinds.dump();
    EXPECT_TRUE(kinds.contains(answers.at(command))) << command << ": " << kinds.dump();
    for (const auto& [kind, count] : kinds.items()) counted += count.get<int>();
  }
  EXPECT_EQ(calls["answers"].size(), answers.size()) << calls["answers"].dump();
  EXPECT_EQ(counted, calls["answered"]);
}

const std::string kGreeting =
    R"(ok "Hello, soak! This greeting was made by the client's native side!")";
const std::string kUnknown = "error Command soak_unknown not found";

TEST(Soak, AThousandCallsASecondFromTheMainPageAreAllAnswered) {
  test_support::TempDir dir;
  auto portal = soak_portal(8001, "calls");
  Process client({VELMORA_BINARY}, test_support::program_env(dir));
  auto report = final_report(*portal, client);
  EXPECT_FALSE(client.wait_exit(0ms).has_value()) << client.output();
  EXPECT_EQ(report["origin"], "http://localhost:8001");
  expect_every_call_answered(report, {{"greet", kGreeting},
                                      {"soak_unknown", kUnknown},
                                      {"plugin:window|get_all_windows", R"(ok ["main"])"},
                                      {"plugin:window|set_title", "ok null"}});
}

TEST(Soak, AThousandCallsASecondFromAFrameOfAnOriginWithoutGrantsAreAllAnswered) {
  test_support::TempDir dir;
  auto portal = soak_portal(8001, "frame");
  auto frame = soak_portal(8002, "frame");
  Process client({VELMORA_BINARY}, test_support::program_env(dir));
  auto report = final_report(*frame, client);
  EXPECT_FALSE(client.wait_exit(0ms).has_value()) << client.output();
  EXPECT_EQ(report["origin"], "http://127.0.0.1:8002");
  expect_every_call_answered(
      report,
      {{"greet", kGreeting},
       {"soak_unknown", kUnknown},
       {"plugin:window|get_all_windows",
        "error Command plugin:window|get_all_windows not allowed by ACL"},
       {"plugin:window|set_title", "error Command plugin:window|set_title not allowed by ACL"}});
}

TEST(Soak, PopUpsOpenAndCloseWithoutPauseAndAllGo) {
  test_support::TempDir dir;
  auto portal = soak_portal(8001, "popups");
  Process client({VELMORA_BINARY}, test_support::program_env(dir));
  const std::string main = test_support::wait_for_window("^Velmoravoru$");
  ASSERT_FALSE(main.empty()) << client.output();

  // A click in a pop-up makes it open a window with the engine's window.open, which the
  // engine allows only for a gesture. The pop-ups stand on top of each other, so each is
  // brought forward first; one that has its page's title has its page's click handler too.
  std::atomic<bool> clicking{true};
  std::thread clicker([&] {
    while (clicking) {
      for (const auto& popup : test_support::windows_named("^Soak pop-up$", true))
        test_support::run_to_end({"xdotool", "windowactivate", "--sync", popup, "mousemove",
                                  "--window", popup, "100", "100", "click", "1"},
                                 kPatience);
      std::this_thread::sleep_for(100ms);
    }
  });
  auto report = final_report(*portal, client);
  clicking = false;
  clicker.join();

  EXPECT_FALSE(client.wait_exit(0ms).has_value()) << client.output();
  ASSERT_TRUE(report.contains("popups")) << report.dump();
  const auto& popups = report["popups"];
  EXPECT_GT(popups["opened"].get<int>(), 0);
  EXPECT_EQ(popups["created"], popups["opened"]) << popups.dump();
  EXPECT_EQ(popups["refused"], 0) << popups.dump();
  EXPECT_EQ(popups["closed"], popups["created"]) << popups.dump();
  // The engine's own windows came too, and went with the rest.
  EXPECT_GT(test_support::count_of(portal->output(), "GET /child.html?n="), 0u);
  EXPECT_EQ(report["windows"], nlohmann::json::array({"main"}));
  EXPECT_TRUE(test_support::eventually(
      [] { return test_support::windows_named("^Soak (pop-up|child)$", true).empty(); }));
  const auto& calls = report["calls"];
  EXPECT_GT(calls["sent"].get<int>(), 0);
  EXPECT_EQ(calls["answered"], calls["sent"]);
}

}  // namespace
