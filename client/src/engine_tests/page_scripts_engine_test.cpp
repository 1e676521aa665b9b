// The six page scripts in the real web engine: what they change in fixture pages and what
// they ask of the page-side API, run at the phases at which the page-load hook runs them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/base64.h"
#include "client_page_scripts.h"
#include "engine_harness.h"

namespace engine_tests {
namespace {

namespace scripts = client::page_scripts;
using nlohmann::json;

// When a script runs in a page load; the page-load hook runs some scripts at both phases.
enum class RunAt { nowhere, started, finished, both };

LoadPlan plan_for(std::string_view script, RunAt when) {
  LoadPlan plan;
  if (when == RunAt::started || when == RunAt::both) plan.at_started = {script};
  if (when == RunAt::finished || when == RunAt::both) plan.at_finished = {script};
  return plan;
}

const char* name_of(RunAt when) {
  switch (when) {
    case RunAt::nowhere:
      return "not run";
    case RunAt::started:
      return "run at started";
    case RunAt::finished:
      return "run at finished";
    case RunAt::both:
      return "run at both phases";
  }
  return "?";
}

// The calls made since the first `seen` of them.
json calls_after(EngineView& view, std::size_t seen) {
  json all = view.calls();
  EXPECT_TRUE(all.is_array());
  if (!all.is_array() || all.size() < seen) return json::array();
  return json(std::vector<json>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end()));
}

// The window label of a marked link's address, worked out here from its bytes: "link-" and
// the SHA-256 digest in base64url without padding.
std::string link_label(std::string_view address) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(address.data()),
                    gssize(address.size()));
  guint8 digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(checksum, digest, &size);
  g_checksum_free(checksum);
  std::string label = "link-";
  for (char c : base::base64_encode(std::string_view(reinterpret_cast<char*>(digest), size))) {
    if (c == '=') break;
    label += c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return label;
}

const char* const kFramePage =
    R"(<!doctype html><html><head><meta charset="utf-8"><title>Frame</title></head>
<body style="margin:0;font:40px sans-serif">Words in a frame</body></html>)";

// ---- no_context_menu ----

const char* const kMenuPage = R"(<!doctype html><html><head><meta charset="utf-8">
<title>Menus</title><style>
  body { margin: 0; font: 24px sans-serif; }
  #text { position: absolute; left: 20px; top: 20px; width: 300px; height: 60px; margin: 0; }
  #field { position: absolute; left: 20px; top: 120px; width: 300px; height: 40px; }
  iframe { position: absolute; left: 20px; top: 200px; width: 400px; height: 200px; border: 0; }
</style></head><body>
<p id="text">Some words to press on</p><input id="field" value="a text field">
<iframe src="/frame.html"></iframe>
<script>
  document.addEventListener('contextmenu', (event) =>
    window.webkit.messageHandlers.probe.postMessage('contextmenu ' + event.target.id));
</script></body></html>)";

TEST(NoContextMenu, NoMenuOpensInTheTopDocumentWhileThePagesListenersRun) {
  PageServer server;
  server.add("/menus.html", kMenuPage);
  server.add("/frame.html", kFramePage);
  EngineView view(server);
  for (RunAt when : {RunAt::started, RunAt::finished, RunAt::both}) {
    SCOPED_TRACE(name_of(when));
    ASSERT_NO_FATAL_FAILURE(view.load("/menus.html", plan_for(scripts::kNoContextMenu, when)));
    int menus = view.context_menus();
    // Right clicks on text and on a text field reach the page's own listener...
    view.click("#text", 3);
    ASSERT_TRUE(view.wait_for_probe("contextmenu text"));
    view.click("#field", 3);
    ASSERT_TRUE(view.wait_for_probe("contextmenu field"));
    // ...and a frame inside the page keeps its own menu. Its menu comes after anything the
    // two clicks before it could have opened, so one menu in all means none for them.
    view.click("iframe", 3);
    ASSERT_TRUE(test_support::loop_until([&] { return view.context_menus() > menus; }, kWait));
    EXPECT_EQ(view.context_menus(), menus + 1);
  }
}

const char* const kSelectionPage = R"(<!doctype html><html><head><meta charset="utf-8">
<title>Selection</title></head><!--hold--><body style="margin:0;font:40px sans-serif">
<p id="word" style="margin:20px;display:inline-block">Selectable</p>
<script>
  document.addEventListener('dblclick', () =>
    window.webkit.messageHandlers.probe.postMessage('dblclick ' + String(getSelection())));
</script></body></html>)";

TEST(NoContextMenu, SelectionIsOffWhetherRunWhileLoadingOrAfter) {
  PageServer server;
  server.add("/selection.html", kSelectionPage);
  EngineView view(server);
  struct Case {
    RunAt when;
    const char* selected;  // what a double click on the word selects
  };
  for (const Case& c : {Case{RunAt::nowhere, "Selectable"}, Case{RunAt::started, ""},
                        Case{RunAt::finished, ""}, Case{RunAt::both, ""}}) {
    SCOPED_TRACE(name_of(c.when));
    ASSERT_NO_FATAL_FAILURE(
        view.load("/selection.html", plan_for(scripts::kNoContextMenu, c.when)));
    if (c.when != RunAt::nowhere) {
      // This engine has no unprefixed property: only the prefixed one turns selection off.
      EXPECT_EQ(view.eval("getComputedStyle(document.body).webkitUserSelect"), "none");
    }
    view.click("#word", 1, 2);
    EXPECT_TRUE(view.wait_for_probe(std::string("dblclick ") + c.selected));
  }
}

// ---- hide_top_frame ----

TEST(HideTopFrame, HidesTheInlineFrameOrCollapsesTheFramesetsFirstRow) {
  PageServer server;
  server.add("/frame.html", kFramePage);
  server.add("/inline.html", R"(<!doctype html><html><!--hold--><body>
<iframe name="topFrame" src="/frame.html"></iframe><iframe name="game" src="/frame.html"></iframe>
</body></html>)");
  server.add("/first-row.html", R"(<!doctype html><html><!--hold--><frameset rows="100,*">
<frame name="topFrame" src="/frame.html"><frame name="game" src="/frame.html"></frameset></html>)");
  server.add("/second-row.html", R"(<!doctype html><html><!--hold--><frameset rows="100,*">
<frame name="nav" src="/frame.html"><frame name="topFrame" src="/frame.html"></frameset></html>)");
  server.add("/unnamed.html", R"(<!doctype html><html><!--hold--><frameset rows="100,*">
<frame name="nav" src="/frame.html"><frame name="game" src="/frame.html"></frameset></html>)");
  const char* const frame_rows =
      "[document.querySelector('frameset').rows,"
      " document.getElementsByTagName('frame')[0].getBoundingClientRect().height]";
  struct Case {
    const char* page;
    const char* probe;
    json expected;
  };
  const Case cases[] = {
      {"/inline.html",
       "[...document.querySelectorAll('iframe')].map((f) => getComputedStyle(f).display)",
       {"none", "inline"}},
      // The first row collapses whichever row holds the frame.
      {"/first-row.html", frame_rows, {"0,*", 0}},
      {"/second-row.html", frame_rows, {"0,*", 0}},
      {"/unnamed.html", frame_rows, {"100,*", 100}},
  };
  EngineView view(server);
  for (RunAt when : {RunAt::started, RunAt::finished}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.page) + ", " + name_of(when));
      ASSERT_NO_FATAL_FAILURE(view.load(c.page, plan_for(scripts::kHideTopFrame, when)));
      EXPECT_EQ(view.eval(c.probe), c.expected);
    }
  }
}

// ---- client_title and title_sync ----

const std::string kTip =
    "Velmora游戏 | 小提示: 1.F11键进入全屏/Esc键取消全屏. 2.Alt + ← 返回上一页. "
    "3.按Ctrl+R键刷新游戏.";

TEST(ClientTitle, RewritesThePageTitleAndAppendsTheTip) {
  struct Case {
    const char* title;
    std::string expected;
  };
  const Case cases[] = {
      {"", kTip},
      {"官网", kTip},
      {"Game", "Game - " + kTip},
      // Only the first hyphen gets spaces, also one that has them already.
      {"A-B-C", "A - B-C - " + kTip},
      {"A - B", "A  -  B - " + kTip},
      // A leading hyphen leaves no separator in front; only one is dropped.
      {"-Game", "Game - " + kTip},
      {"-", " - " + kTip},
      {"Velmora-Game", "Game - " + kTip},
      // "官网入口" goes whole before "官网" is sought.
      {"官网入口官网", kTip},
      {"游戏官网入口", "游戏 - " + kTip},
      // Second occurrences stay, and matching is case-sensitive.
      {"官网A官网", "A官网 - " + kTip},
      {"VelmoraVelmora", "Velmora - " + kTip},
      {"velmora", "velmora - " + kTip},
  };
  PageServer server;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    server.add("/title" + std::to_string(i) + ".html",
               std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") +
                   cases[i].title + "</title></head><!--hold--><body>Page</body></html>");
  }
  EngineView view(server);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string("title \"") + cases[i].title + "\"");
    ASSERT_NO_FATAL_FAILURE(view.load("/title" + std::to_string(i) + ".html",
                                      plan_for(scripts::kClientTitle, RunAt::started)));
    // Each document keeps a record of its own.
    EXPECT_EQ(view.calls(), json::array({{"setTitle", cases[i].expected}}));
  }
}

TEST(TitleScripts, TakeThePageTitleAtContentLoadedOrAtOnceWhenLoaded) {
  PageServer server;
  // The page changes its title while it is parsed, and again once it has loaded.
  server.add("/changing.html", R"(<!doctype html><html><head><meta charset="utf-8">
<title>First-Page</title></head><!--hold--><body>Page<script>
  document.title = 'Parsed-Page';
  addEventListener('load', () => { document.title = 'Later'; });
</script></body></html>)");
  struct Case {
    const char* name;
    std::string_view script;
    RunAt when;
    std::string title;
  };
  const Case cases[] = {
      {"title_sync", scripts::kTitleSync, RunAt::started, "Parsed-Page"},
      {"title_sync", scripts::kTitleSync, RunAt::finished, "Later"},
      {"client_title", scripts::kClientTitle, RunAt::started, "Parsed - Page - " + kTip},
      {"client_title", scripts::kClientTitle, RunAt::finished, "Later - " + kTip},
  };
  EngineView view(server);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + name_of(c.when));
    ASSERT_NO_FATAL_FAILURE(view.load("/changing.html", plan_for(c.script, c.when)));
    EXPECT_EQ(view.eval("document.title"), "Later");
    // Once, with the title of that moment: a later change is not carried over.
    EXPECT_EQ(view.calls(), json::array({{"setTitle", c.title}}));
  }
}

// ---- app_link ----

const char* const kLinksPage = R"(<!doctype html><html><head><meta charset="utf-8">
<title>Links</title></head><body style="font:20px sans-serif">
<p><a id="plain" data-open="velmora_app" href="one.html">One</a></p>
<p><a id="sized" data-open="velmora_app" data-title="Two" data-width="900px" data-height="0x200"
      href="two.html?x=1">Two</a></p>
<p><a id="odd" data-open="velmora_app" data-title="" data-width="" data-height=" -700"
      href="/three.html"><span id="inner">Three</span></a></p>
<p><a id="bare" data-open="velmora_app">Four</a></p>
<p><a id="modified" data-open="velmora_app" href="five.html">Five</a></p>
<p><a id="prefix" data-open="velmora_app" href="one.html?again">One again</a></p>
<p><a id="unmarked" data-open="Velmora_app" href="six.html">Six</a></p>
</body></html>)";

json link_window(const std::string& url, const json& title, const json& width, const json& height) {
  return {{"url", url},       {"title", title},  {"width", width},
          {"height", height}, {"theme", "dark"}, {"center", true}};
}

TEST(AppLink, MarkedLinkOpensAWindowOfItsOwnWithoutNavigating) {
  PageServer server;
  server.add("/games/links.html", kLinksPage);
  EngineView view(server);
  ASSERT_NO_FATAL_FAILURE(
      view.load("/games/links.html", plan_for(scripts::kAppLink, RunAt::finished)));
  struct Case {
    const char* name;
    const char* click;  // a page expression; empty: a real click on #plain
    std::string url;
    json options;
  };
  const std::string one = server.url("/games/one.html");
  const std::string two = server.url("/games/two.html?x=1");
  const std::string three = server.url("/three.html");
  const std::string five = server.url("/games/five.html");
  const Case cases[] = {
      {"defaults, a real click", "", one, link_window(one, nullptr, 1250, 820)},
      {"trailing letters, hexadecimal", "document.getElementById('sized').click()", two,
       link_window(two, "Two", 900, 512)},
      {"empty values, leading space, a click inside the link",
       "document.getElementById('inner').click()", three, link_window(three, "", "<NaN>", -700)},
      {"no address", "document.getElementById('bare').click()", "",
       link_window("", nullptr, 1250, 820)},
      {"modifier keys held",
       "document.getElementById('modified').dispatchEvent(new MouseEvent('click', "
       "{bubbles: true, cancelable: true, ctrlKey: true, shiftKey: true}))",
       five, link_window(five, nullptr, 1250, 820)},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.click) {
      view.eval(c.click);
    } else {
      view.click("#plain", 1);
    }
    std::string label = link_label(c.url);
    json made = json::array({{"getByLabel", label}, {"construct", label, c.options}});
    ASSERT_TRUE(test_support::loop_until([&] { return calls_after(view, seen) == made; }, kWait))
        << calls_after(view, seen);
    seen += made.size();
  }
  EXPECT_EQ(view.navigations(), 0);
  EXPECT_EQ(view.eval("location.href"), server.url("/games/links.html"));
}

TEST(AppLink, ASecondClickBringsItsWindowForwardAndSharedPrefixesGetWindowsOfTheirOwn) {
  PageServer server;
  server.add("/games/links.html", kLinksPage);
  EngineView view(server);
  ASSERT_NO_FATAL_FAILURE(
      view.load("/games/links.html", plan_for(scripts::kAppLink, RunAt::finished)));
  const std::string one = server.url("/games/one.html");
  const std::string again = server.url("/games/one.html?again");
  const std::string label = link_label(one);
  const std::string other = link_label(again);
  // The two addresses agree far beyond their first twelve characters.
  ASSERT_NE(label, other);

  view.eval("document.getElementById('plain').click()");
  view.eval("document.getElementById('plain').click()");
  view.eval("document.getElementById('prefix').click()");
  json expected = json::array({
      {"getByLabel", label},
      {"construct", label, link_window(one, nullptr, 1250, 820)},
      {"getByLabel", label},
      {"unminimize", label},
      {"setFocus", label},
      {"getByLabel", other},
      {"construct", other, link_window(again, nullptr, 1250, 820)},
  });
  ASSERT_TRUE(test_support::loop_until([&] { return view.calls() == expected; }, kWait))
      << view.calls();
  EXPECT_EQ(view.navigations(), 0);
}

TEST(AppLink, UnmarkedLinksAndLinksAddedAfterTheWiringStayPlainLinks) {
  PageServer server;
  server.add("/games/links.html", kLinksPage);
  EngineView view(server);
  ASSERT_NO_FATAL_FAILURE(
      view.load("/games/links.html", plan_for(scripts::kAppLink, RunAt::finished)));
  view.eval("document.getElementById('unmarked').click()");
  ASSERT_TRUE(test_support::loop_until([&] { return view.navigations() == 1; }, kWait));
  view.eval(
      "(() => { const a = document.createElement('a'); a.id = 'late';"
      " a.dataset.open = 'velmora_app'; a.href = 'later.html'; a.textContent = 'Later';"
      " document.body.append(a); a.click(); })()");
  ASSERT_TRUE(test_support::loop_until([&] { return view.navigations() == 2; }, kWait));
  EXPECT_EQ(view.calls(), json::array());
}

// ---- window_open_override ----

TEST(WindowOpenOverride, OpensAChildWindowOfTheMainWindowAndReturnsIt) {
  PageServer server;
  server.add("/dir/opener.html", R"(<!doctype html><html><head><meta charset="utf-8">
<title>Opener</title></head><body>Opener</body></html>)");
  EngineView view(server);
  // As in the main window: the link script, then the window.open replacement.
  LoadPlan plan;
  plan.at_finished = {scripts::kAppLink, scripts::kWindowOpenOverride};
  ASSERT_NO_FATAL_FAILURE(view.load("/dir/opener.html", plan));
  const std::string absolute = server.url("/x?y=1#z");
  struct Case {
    std::string arguments;
    std::string label;
    std::string url;
    json width;
    json height;
  };
  const Case cases[] = {
      // An address alone; relative addresses are resolved against the page.
      {"'pop.html'", "newwindow", server.url("/dir/pop.html"), 800, 600},
      {"'/top.html', 'game', ' width = 420 , height= 310 ,left=10,top=20'", "game",
       server.url("/top.html"), 420, 310},
      // Keys in other cases are ignored; an empty name is no name.
      {"'" + absolute + "', '', 'Width=500,HEIGHT=400,resizable=yes'", "newwindow", absolute, 800,
       600},
      {"'pop.html', '_blank', ''", "_blank", server.url("/dir/pop.html"), 800, 600},
      // A key without "=" reads as not-a-number; a later item wins; decimal only.
      {"'pop.html', undefined, 'width,height=300'", "newwindow", server.url("/dir/pop.html"),
       "<NaN>", 300},
      {"'pop.html', 'w', 'width=400,width=450px,height=0x20'", "w", server.url("/dir/pop.html"),
       450, 0},
      {"'pop.html', 'h', 'width=0x20,height=310px'", "h", server.url("/dir/pop.html"), 0, 310},
      // No address, or an empty one, is not made into one by resolving it.
      {"", "newwindow", "<undefined>", 800, 600},
      {"'', 'empty'", "empty", "", 800, 600},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("window.open(" + c.arguments + ")");
    // It gives back the object it constructed, and that object stands for the label.
    EXPECT_EQ(view.eval("(() => { const w = window.open(" + c.arguments +
                        "); const made = window.__recorder.instances;"
                        " return w === made[made.length - 1] && w.label; })()"),
              c.label);
    json options = {{"url", c.url},       {"title", "Velmoravoru"}, {"width", c.width},
                    {"height", c.height}, {"theme", "dark"},        {"center", true},
                    {"resizable", false}, {"visible", true},        {"parent", "main"}};
    EXPECT_EQ(calls_after(view, seen), json::array({{"construct", c.label, options}}));
    ++seen;
  }
  // The engine's own window.open is never called.
  EXPECT_EQ(view.created_views(), 0);
  EXPECT_EQ(view.navigations(), 0);
}

}  // namespace
}  // namespace engine_tests
