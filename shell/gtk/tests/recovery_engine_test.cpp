// Pages that cannot be shown: a load that fails and a web process that ends show the failure
// page in place of the page, and every way of loading again brings the page back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "fixture.h"
#include "tests/support/process.h"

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
  std::uint16_t port = 0;
  {
    PageServer probe(kGame);  // a port that is free, and nothing listens on it now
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
  PageServer server(kGame, port);
  (void)h.runtime().run_script("main", "window.location.reload();\r\n");
  ASSERT_TRUE(h.wait_report("game").has_value());
  EXPECT_EQ(server.served("/game.html"), 1);
}

// A web page and one of the program's own pages alike: the failure page's link loads either.
TEST(Recovery, AnEndedWebProcessReloadsOnceAndThenShowsTheFailurePage) {
  PageServer server(kGame);
  for (const std::string& address :
       {server.url("/game.html"), std::string("velmora://localhost/game.html")}) {
    SCOPED_TRACE(address);
    Harness h({{"/game.html", kGame.at("/game.html")}});
    ASSERT_TRUE(h.open("main", address).ok());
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
}

TEST(Recovery, AChildWindowSharesItsOpenersWebProcessAndBothLoadAgainWhenItEnds) {
  PageServer server(kGame);
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/game.html")).ok());
  ASSERT_TRUE(h.wait_report("game").has_value());
  auto web_processes = [] { return test_support::descendants_named(getpid(), "WebKitWebProc"); };
  const size_t before = web_processes().size();
  auto make = [&](const std::string& label, const std::string& parent) {
    (void)h.runtime().run_script("main", "new window.__VELMORA__.webviewWindow.WebviewWindow('" +
                                             label + "', { url: '" + server.url("/game.html") +
                                             "'" + parent + " });");
  };

  // A child window, as the page's window.open asks for one, runs in its opener's process.
  make("child", ", parent: 'main'");
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "game") == 2; }));
  EXPECT_EQ(web_processes().size(), before);
  // A window of its own, as a marked link asks for one, gets a process of its own.
  make("own", "");
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "game") == 3; }));
  EXPECT_EQ(web_processes().size(), before + 1);

  // The shared process ends: the opener and its child both load their pages again.
  for (pid_t pid : web_processes()) ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "game") == 6; }));
  EXPECT_EQ(h.runtime().window_labels(), (std::vector<std::string>{"child", "main", "own"}));
}

}  // namespace
}  // namespace shell::gtk::testing
