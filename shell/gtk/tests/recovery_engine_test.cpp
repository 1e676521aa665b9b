// Pages that cannot be shown: a load that fails and a web process that ends show the failure
// page in place of the page, and every way of loading again brings the page back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "fixture.h"
#include "test_support/process.h"

namespace shell::gtk::testing {
namespace {

using json = nlohmann::json;

const Pages kGame = {{"/game.html", R"(<title>game</title><script>
window.__VELMORA__.core.invoke('report', { kind: 'game', at: performance.timeOrigin });
</script>)"}};

int reports_of(Harness& h, const std::string& kind) {
  int n = 0;
  for (const auto& report : h.reports) n += report.value("kind", "") == kind;
  return n;
}

// The title of the main window's document, as a page script reads it.
std::string document_title(Harness& h) {
  const size_t before = h.reports.size();
  (void)h.runtime().run_script(
      "main", "window.__VELMORA__.core.invoke('report', {kind: 'title', title: document.title});");
  std::string title;
  h.wait_until([&] {
    for (size_t i = before; i < h.reports.size(); ++i)
      if (h.reports[i].value("kind", "") == "title") {
        title = h.reports[i].value("title", "");
        return true;
      }
    return false;
  });
  return title;
}

TEST(Recovery, AFailedLoadShowsTheFailurePageAndAReloadLoadsThePage) {
  int port = 0;
  {
    FixtureServer probe(kGame);  // a port that is free, and nothing listens on it now
    port = probe.port();
  }
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/game.html";
  Harness h;
  ASSERT_TRUE(h.open("main", address).ok());
  // The failure page stands in for the address itself.
  ASSERT_TRUE(h.wait_until([&] {
    for (const auto& load : h.loads)
      if (load.phase == PageLoadPhase::finished && load.url == address) return true;
    return false;
  }));
  EXPECT_EQ(document_title(h), PageFailureTexts{}.title);

  // Once the server is back, the tray's script reload loads the page.
  FixtureServer server(kGame, port);
  (void)h.runtime().run_script("main", "window.location.reload();\r\n");
  ASSERT_TRUE(h.wait_report("game").has_value());
  EXPECT_EQ(server.served("/game.html"), 1);
}

TEST(Recovery, AnEndedWebProcessReloadsOnceAndThenShowsTheFailurePage) {
  FixtureServer server(kGame);
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/game.html")).ok());
  ASSERT_TRUE(h.wait_report("game").has_value());

  // The engine may keep a spare web process beside the page's: every one ends.
  auto kill_web_process = [] {
    auto pids = test_support::descendants_named(getpid(), "WebKitWebProc");
    ASSERT_FALSE(pids.empty());
    for (pid_t pid : pids) ASSERT_EQ(kill(pid, SIGKILL), 0);
  };
  kill_web_process();
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "game") == 2; }));

  // Ended again soon after: the failure page, whose link loads the page once more.
  kill_web_process();
  auto finished_loads = [&] {
    int n = 0;
    for (const auto& load : h.loads) n += load.phase == PageLoadPhase::finished;
    return n;
  };
  ASSERT_TRUE(h.wait_until([&] { return finished_loads() == 3; }));
  EXPECT_EQ(document_title(h), PageFailureTexts{}.title);
  EXPECT_EQ(reports_of(h, "game"), 2);
  (void)h.runtime().run_script("main", "document.querySelector('a').click();");
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "game") == 3; }));
}

}  // namespace
}  // namespace shell::gtk::testing
