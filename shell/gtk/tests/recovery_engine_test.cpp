// Pages that cannot be shown: a load that fails and a web process that ends show the failure
// page in place of the page, a page whose process stops answering gets a notice, and every way
// of loading again brings the page back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "shell/web_engine/page_loads.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/route_server.h"

// After the test framework, whose names X11's macros would take.
#include <gdk/gdkx.h>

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

// A value read out of the window's document by a page script, `expression` in it.
std::string page_value(Harness& h, const std::string& label, const std::string& expression,
                       std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const size_t before = h.reports.size();
  (void)h.runtime().run_script(
      label, "window.__VELMORA__.core.invoke('report', {kind: 'value', value: String(" +
                 expression + ")});");
  std::string value;
  h.wait_until(
      [&] {
        for (size_t i = before; i < h.reports.size(); ++i)
          if (h.reports[i].value("kind", "") == "value") {
            value = h.reports[i].value("value", "");
            return true;
          }
        return false;
      },
      bound);
  return value;
}

std::string document_title(Harness& h) { return page_value(h, "main", "document.title"); }

// The line of the failure page, or of the page, shown in the window.
std::string first_line(Harness& h, const std::string& label,
                       std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  return page_value(h, label, "document.querySelector('p')?.textContent", bound);
}

// Whether the window shows `line` now. Asked while its document changes, the question may
// go to one that is gone; asked again, it reaches the new one.
bool shows(Harness& h, const std::string& label, const std::string& line) {
  return first_line(h, label, std::chrono::seconds(1)) == line;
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
  EXPECT_EQ(document_title(h), PageFailureTexts{}.configured.title);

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
    EXPECT_EQ(document_title(h), PageFailureTexts{}.configured.title);
    EXPECT_EQ(reports_of(h, "game"), 2);
    (void)h.runtime().run_script("main", "document.querySelector('a').click();");
    ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "game") == 3; }));
  }
}

TEST(Recovery, APageThatOutgrowsItsMemoryBoundIsEndedAndThenShowsTheFailurePage) {
  // The page keeps 32 MiB more every tenth of a second, each page of it written.
  PageServer server(Pages{{"/greedy.html", R"(<title>greedy</title><script>
window.__VELMORA__.core.invoke('report', { kind: 'greedy' });
const kept = [];
setInterval(() => { for (let i = 0; i < 4; i++) kept.push(new Float64Array(1 << 20).fill(1)); },
            100);
</script>)"}});
  Harness h({}, web_engine::MemoryLimits{300, 1.0, std::chrono::seconds(1)});
  ASSERT_TRUE(h.open("main", server.url("/greedy.html")).ok());
  // Ended at its bound, the page loads once more, and ended again soon after, it gives way to
  // the failure page.
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "greedy") == 2; }, std::chrono::seconds(60)));
  ASSERT_TRUE(h.wait_until(
      [&] {
        int failures = 0;
        for (const auto& load : h.loads) failures += load.phase == PageLoadPhase::finished;
        return failures == 3;
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(document_title(h), PageFailureTexts{}.configured.title);
  EXPECT_EQ(reports_of(h, "greedy"), 2);
}

TEST(Recovery, AnErrorReplyWithoutContentShowsTheFailurePageOfItsWindow) {
  test_support::TempDir folder;
  test_support::RouteServer server(folder.path());
  server.set_routes({{"/empty", {{"status", 500}, {"body", ""}}},
                     {"/sorry", {{"status", 503}, {"body", "<p>back soon</p>"}}}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/empty")).ok());
  ASSERT_TRUE(h.open("game", server.url("/empty")).ok());
  ASSERT_TRUE(h.open("news", server.url("/sorry")).ok());
  // Each window says what failed in its own words; an error with a page of its own is shown.
  const PageFailureTexts texts;
  ASSERT_TRUE(h.wait_until([&] {
    return shows(h, "main", texts.configured.server_error) &&
           shows(h, "game", texts.page_window.server_error) && shows(h, "news", "back soon");
  }));
  EXPECT_EQ(document_title(h), texts.configured.title);
}

TEST(Recovery, APortalThatAnswersTooSlowlyOrNotAtAllShowsTheFailurePageAfterABound) {
  test_support::TempDir folder;
  test_support::RouteServer server(folder.path());
  server.set_routes(
      {{"/trickle", {{"stall", "body"}, {"every", 1}, {"body", std::string(600, ' ') + "<p>x"}}},
       {"/silent", {{"stall", "silent"}}},
       {"/news", {{"body", "<p>in time"}}}});
  Harness h;
  // A page that came in time is left as it is: its bound runs out before the others'.
  ASSERT_TRUE(h.open("news", server.url("/news")).ok());
  ASSERT_TRUE(h.wait_until([&] { return shows(h, "news", "in time"); }));
  ASSERT_TRUE(h.open("main", server.url("/trickle")).ok());
  ASSERT_TRUE(h.open("game", server.url("/silent")).ok());
  const PageFailureTexts texts;
  ASSERT_TRUE(h.wait_until(
      [&] {
        return shows(h, "main", texts.configured.no_answer) &&
               shows(h, "game", texts.page_window.no_answer);
      },
      web_engine::kPageDocumentBound * 3));
  EXPECT_EQ(first_line(h, "news"), "in time");
}

TEST(Recovery, WorkForAfterTheFirstPageWaitsForItsLoadOrItsBoundAndRunsOnce) {
  test_support::TempDir folder;
  test_support::RouteServer server(folder.path());
  server.set_routes({{"/silent", {{"stall", "silent"}}}, {"/news", {{"body", "<p>in time"}}}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/news")).ok());
  ASSERT_TRUE(h.open("stalled", server.url("/silent")).ok());
  auto loaded = [&](const std::string& label) {
    for (const auto& load : h.loads)
      if (load.label == label && load.phase == PageLoadPhase::finished) return true;
    return false;
  };
  // Each task notes whether its window's page had come when it ran.
  std::map<std::string, std::vector<bool>> ran;
  auto note = [&](const std::string& task, const std::string& label) {
    return [&ran, &loaded, task, label] { ran[task].push_back(loaded(label)); };
  };
  h.runtime().after_first_page_load("main", std::chrono::seconds(60), note("main", "main"));
  h.runtime().after_first_page_load("stalled", std::chrono::milliseconds(300),
                                    note("stalled", "stalled"));
  h.runtime().after_first_page_load("gone", std::chrono::seconds(60), note("gone", "gone"));
  ASSERT_TRUE(h.wait_until([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran["main"], std::vector<bool>{true});
  EXPECT_EQ(ran["stalled"], std::vector<bool>{false});
  EXPECT_EQ(ran["gone"], std::vector<bool>{false});

  // The stalled window's first load ends after all: what its bound ran is not run again, and
  // work asked for now runs soon, after what that load started.
  webkit_web_view_load_uri(h.view("stalled"), server.url("/news").c_str());
  ASSERT_TRUE(h.wait_until([&] { return loaded("stalled"); }));
  h.runtime().after_first_page_load("stalled", std::chrono::seconds(60), note("later", "stalled"));
  ASSERT_TRUE(h.wait_until([&] { return ran.count("later") == 1; }));
  EXPECT_EQ(ran["later"], std::vector<bool>{true});
  EXPECT_EQ(ran["stalled"], std::vector<bool>{false});
  EXPECT_EQ(ran["main"], std::vector<bool>{true});
}

// The web processes of this test's engine.
std::vector<pid_t> web_processes() {
  return test_support::descendants_named(getpid(), "WebKitWebProc");
}

TEST(Recovery, AChildWindowSharesItsOpenersWebProcessAndBothLoadAgainWhenItEnds) {
  PageServer server(kGame);
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/game.html")).ok());
  ASSERT_TRUE(h.wait_report("game").has_value());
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
  // A window of its own, as a marked link asks for one, gets a process apart from the portal's.
  make("own", "");
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "game") == 3; }));
  EXPECT_EQ(web_processes().size(), before + 1);

  // The shared process ends: the opener and its child both load their pages again.
  for (pid_t pid : web_processes()) ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "game") == 6; }));
  EXPECT_EQ(h.runtime().window_labels(), (std::vector<std::string>{"child", "main", "own"}));
}

// A page that spins when a script asks it to, and that a further script opens a pop-up of
// the same kind in.
const Pages kSpinning = {{"/spin.html", R"(<title>spin</title><script>
window.__VELMORA__.core.invoke('report', { kind: 'spin-page' });
window.spin = () => { for (;;) {} };
</script>)"}};

// The text of the notice over a window's page, or "" while it has none.
std::string notice_of(Harness& h, const std::string& label) {
  GtkWindow* window = h.runtime().native_window(label);
  if (!window) return "";
  GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(window));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  std::string text;
  for (GList* child = children; child; child = child->next) {
    if (!GTK_IS_INFO_BAR(child->data)) continue;
    GtkWidget* area = gtk_info_bar_get_content_area(GTK_INFO_BAR(child->data));
    GList* lines = gtk_container_get_children(GTK_CONTAINER(area));
    if (lines && GTK_IS_LABEL(lines->data)) text = gtk_label_get_text(GTK_LABEL(lines->data));
    g_list_free(lines);
  }
  g_list_free(children);
  return text;
}

// Answers the notice over a window's page as its button `response` (1 wait, 2 reload) does.
void answer_notice(Harness& h, const std::string& label, int response) {
  GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(h.runtime().native_window(label)));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* child = children; child; child = child->next)
    if (GTK_IS_INFO_BAR(child->data)) gtk_info_bar_response(GTK_INFO_BAR(child->data), response);
  g_list_free(children);
}

// The X window of a window of the runtime's, for xdotool.
std::string x_window_of(Harness& h, const std::string& label) {
  return std::to_string(
      gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(h.runtime().native_window(label)))));
}

// Keys typed into the window's page, which the engine hands to the page's process.
void type_into(Harness& h, const std::string& label, const std::string& keys) {
  (void)test_support::run_to_end(
      {"xdotool", "windowactivate", "--sync", x_window_of(h, label), "key", keys},
      std::chrono::seconds(20));
}

TEST(Recovery, APageThatStopsAnsweringGetsANoticeWhoseReloadEndsTheHungProcess) {
  PageServer server(kSpinning);
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/spin.html")).ok());
  ASSERT_TRUE(h.wait_report("spin-page").has_value());
  (void)h.runtime().run_script("main", "setTimeout(spin, 0);");
  // The engine finds the process hung once something waits for it: input, here.
  ASSERT_TRUE(h.wait_until([&] {
    type_into(h, "main", "a");
    return !notice_of(h, "main").empty();
  }));
  EXPECT_EQ(notice_of(h, "main"), PageFailureTexts{}.configured.not_responding);
  // Waiting takes the notice away until the wait is over, when the page still spins.
  answer_notice(h, "main", 1);
  EXPECT_EQ(notice_of(h, "main"), "");
  ASSERT_TRUE(h.wait_until([&] { return !notice_of(h, "main").empty(); }));
  // The notice's reload starts the page in a new process, which answers.
  answer_notice(h, "main", 2);
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "spin-page") == 2; }));
  EXPECT_EQ(notice_of(h, "main"), "");
}

TEST(Recovery, AReloadOfAStoppedProcessEndsItAndLoadsThePageAgain) {
  PageServer server(kSpinning);
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/spin.html")).ok());
  ASSERT_TRUE(h.wait_report("spin-page").has_value());
  // Stopped before the engine has noticed: the reload, which the process never takes, is
  // checked, and the process that did not answer is ended for it. As a script (the tray's
  // refresh) and from the keyboard alike.
  struct Case {
    const char* name;
    std::function<void()> reload;
  } cases[] = {
      {"the reload script",
       [&] { (void)h.runtime().run_script("main", "window.location.reload();\r\n"); }},
      {"F5", [&] { type_into(h, "main", "F5"); }},
  };
  int loads = 1;
  for (const Case& c : cases) {
    auto web = test_support::descendants_named(getpid(), "WebKitWebProc");
    for (pid_t pid : web) ASSERT_EQ(kill(pid, SIGSTOP), 0) << c.name;
    c.reload();
    EXPECT_TRUE(h.wait_until([&] { return reports_of(h, "spin-page") == loads + 1; })) << c.name;
    loads = reports_of(h, "spin-page");
    // The engine's spare process, if it kept one, is not the page's: it goes on.
    for (pid_t pid : web) kill(pid, SIGCONT);
  }
}

TEST(Recovery, ASpinningPopUpClosedLeavesItsOpenerANoticeThatBringsItBack) {
  PageServer server(kSpinning);
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/spin.html")).ok());
  ASSERT_TRUE(h.wait_report("spin-page").has_value());
  // The pop-up shares its opener's web process, and spins it.
  (void)h.runtime().run_script("main", "window.open('" + server.url("/spin.html") + "');");
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "spin-page") == 2; }));
  const auto labels = h.runtime().window_labels();
  ASSERT_EQ(labels.size(), 2u);
  const std::string pop = labels[0] == "main" ? labels[1] : labels[0];
  (void)h.runtime().run_script(pop, "spin();");
  ASSERT_TRUE(h.runtime().close_window(pop).ok());
  ASSERT_TRUE(h.wait_until([&] { return !h.runtime().has_window(pop); }));
  // The window left behind is checked, found hung and offered a reload.
  ASSERT_TRUE(h.wait_until([&] { return !notice_of(h, "main").empty(); }));
  answer_notice(h, "main", 2);
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "spin-page") == 3; }));
}

TEST(Recovery, GamesShareOneProcessApartFromThePortalsSoThatASpinningGameLeavesThePortalAnswering) {
  PageServer server(kSpinning);
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/spin.html")).ok());
  ASSERT_TRUE(h.wait_report("spin-page").has_value());
  const size_t before = web_processes().size();
  // Two games, as marked links ask for them, the second from another site.
  const std::string other_site = "http://localhost:" + std::to_string(server.port()) + "/spin.html";
  for (const auto& [label, url] :
       {std::pair{"game-1", server.url("/spin.html")}, {"game-2", other_site}})
    (void)h.runtime().run_script("main", std::string("new window.__VELMORA__.webviewWindow.") +
                                             "WebviewWindow('" + label + "', { url: '" + url +
                                             "' });");
  ASSERT_TRUE(h.wait_until([&] { return reports_of(h, "spin-page") == 3; }));
  EXPECT_EQ(web_processes().size(), before + 1);

  // One game spins the games' process: the other game does not answer, the portal does.
  (void)h.runtime().run_script("game-1", "spin();");
  EXPECT_EQ(page_value(h, "game-2", "document.title", std::chrono::seconds(3)), "");
  EXPECT_EQ(page_value(h, "main", "document.title"), "spin");

  // The games' process ends: both games load again, and the portal's page stays as it was.
  auto loads_of = [&](const std::string& label) {
    int n = 0;
    for (const auto& load : h.loads)
      n += load.label == label && load.phase == PageLoadPhase::finished;
    return n;
  };
  webkit_web_view_terminate_web_process(h.view("game-1"));
  ASSERT_TRUE(h.wait_until([&] { return loads_of("game-1") == 2 && loads_of("game-2") == 2; }));
  EXPECT_EQ(loads_of("main"), 1);
  EXPECT_EQ(page_value(h, "game-2", "document.title"), "spin");
}

}  // namespace
}  // namespace shell::gtk::testing
