// The GTK backend in the real web engine: scripts at page-load time, the page API in every
// page, callers classified by their own document, window lookups and creation, and replies.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "fixture.h"
#include "tests/support/process.h"

namespace shell::gtk::testing {
namespace {

using nlohmann::json;

// A page script that reports what the API object holds in this document.
const std::string kApiProbe = R"(<script>
const api = window.__VELMORA__;
const ext = {};
for (const k of ['dialog', 'globalShortcut', 'opener', 'shell', 'updater']) {
  const d = Object.getOwnPropertyDescriptor(api, k);
  ext[k] = d ? [typeof d.value, d.enumerable, d.writable, d.configurable] : null;
}
api.core.invoke('report', { kind: 'api-' + document.title, keys: Object.keys(api), ext,
  href: location.href });
</script>)";

TEST(Engine, ScriptRunAtStartedLandsInTheNewDocument) {
  PageServer server(Pages{{"/one.html", "<title>one</title><a id=go href='/two.html'>two</a>"},
                          {"/two.html", "<title>two</title><p>second page</p>"}});
  Harness h;
  h.on_load = [&](const Webview& view, const PageLoadEvent& event) {
    if (event.phase == PageLoadPhase::started) {
      (void)h.runtime().run_script(view.label, "window.__startedIn = location.href;");
      return;
    }
    if (event.url.pathname() == "/one.html")
      (void)h.runtime().run_script(view.label, "document.getElementById('go').click();");
    else
      (void)h.runtime().run_script(view.label,
                                   "window.__VELMORA__.core.invoke('report', {kind: 'landed', "
                                   "marker: window.__startedIn, href: location.href});");
  };
  ASSERT_TRUE(h.open("main", server.url("/one.html")).ok());
  auto landed = h.wait_report("landed");
  ASSERT_TRUE(landed.has_value());
  // The page navigated itself: the script of its `started` ran in the second document.
  EXPECT_EQ((*landed)["marker"], server.url("/two.html"));
  EXPECT_EQ((*landed)["href"], server.url("/two.html"));

  std::vector<std::string> seen;
  for (const auto& load : h.loads)
    seen.push_back((load.phase == PageLoadPhase::started ? "started " : "finished ") + load.url);
  std::vector<std::string> expected = {
      "started " + server.url("/one.html"), "finished " + server.url("/one.html"),
      "started " + server.url("/two.html"), "finished " + server.url("/two.html")};
  EXPECT_EQ(seen, expected);
}

TEST(Engine, EveryPageHasTheApiObjectWithItsMembers) {
  PageServer frames(Pages{{"/frame.html", "<title>frame</title>" + kApiProbe}});
  PageServer server(
      Pages{{"/page.html", "<title>remote</title><iframe src='" + frames.url("/frame.html") +
                               "'></iframe>" + kApiProbe}});
  Harness h({{"/index.html", "<title>local</title>" + kApiProbe}});
  ASSERT_TRUE(h.open("main", server.url("/page.html")).ok());
  ASSERT_TRUE(h.open("own", "velmora://localhost/index.html").ok());

  const json keys = {"app",   "core", "dpi",  "event",   "image",         "menu",
                     "mocks", "path", "tray", "webview", "webviewWindow", "window"};
  const json extension = {"object", false, false, false};
  for (const char* kind : {"api-remote", "api-frame", "api-local"}) {
    auto report = h.wait_report(kind);
    ASSERT_TRUE(report.has_value()) << kind;
    EXPECT_EQ((*report)["keys"], keys) << kind;
    for (const char* member : {"dialog", "globalShortcut", "opener", "shell", "updater"})
      EXPECT_EQ((*report)["ext"][member], extension) << kind << " " << member;
  }
  // The program's own page is served at its own origin, and calls from it say so.
  bool local_seen = false;
  for (const auto& [command, caller] : h.gate().calls())
    if (caller.page_url == "velmora://localhost/index.html") {
      EXPECT_EQ(caller.origin, "velmora://localhost");
      local_seen = true;
    }
  EXPECT_TRUE(local_seen);
}

TEST(Engine, CallsAreClassifiedByTheSendingDocumentsOwnOrigin) {
  const std::string call_from = R"(<script>
window.__VELMORA__.core.invoke('who', { frame: document.title || 'srcdoc' });
try { parent.dispatchEvent(new CustomEvent('velmora:invoke',
  { detail: JSON.stringify({ id: 99, cmd: 'who', args: { frame: 'posing' } }) })); }
catch (e) { window.__VELMORA__.core.invoke('report', { kind: 'pose-' + document.title, error: e.name }); }
</script>)";
  PageServer other(Pages{{"/frame.html", "<title>cross</title>" + call_from},
                         {"/sandboxed.html", "<title>sandboxed</title>" + call_from}});
  PageServer server(
      Pages{{"/top.html",
             "<title>top</title><iframe src='" + other.url("/frame.html") +
                 "'></iframe><iframe sandbox='allow-scripts' src='" + other.url("/sandboxed.html") +
                 "'></iframe>"
                 "<iframe srcdoc=\"<script>window.__VELMORA__.core.invoke('who-srcdoc')"
                 "</script>\"></iframe>"
                 "<iframe sandbox='allow-scripts' srcdoc=\"<script>"
                 "window.__VELMORA__.core.invoke('who-sandboxed-srcdoc')</script>\"></iframe>"
                 "<script>window.__VELMORA__.core.invoke('who', {frame: 'top'});</script>"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/top.html")).ok());

  std::map<std::string, CallerInfo> by_frame;
  h.wait_until([&] {
    by_frame.clear();
    for (const auto& [command, caller] : h.gate().calls())
      if (command == "who") by_frame[caller.page_url] = caller;
    return by_frame.size() >= 3;
  });
  ASSERT_EQ(by_frame.size(), 3u);
  // Frames written in the page itself: a srcdoc frame shares its parent's origin, as the web
  // platform has it, but never passes for the top document; sandboxed, it has none.
  std::map<std::string, CallerInfo> srcdoc;
  ASSERT_TRUE(h.wait_until([&] {
    for (const auto& [command, caller] : h.gate().calls())
      if (command.rfind("who-", 0) == 0) srcdoc[command] = caller;
    return srcdoc.size() == 2;
  }));
  EXPECT_EQ(srcdoc["who-srcdoc"].origin, server.origin());
  EXPECT_FALSE(srcdoc["who-srcdoc"].top_frame);
  EXPECT_EQ(srcdoc["who-srcdoc"].page_url, "about:srcdoc");
  EXPECT_EQ(srcdoc["who-sandboxed-srcdoc"].origin, "null");
  EXPECT_FALSE(srcdoc["who-sandboxed-srcdoc"].top_frame);
  const CallerInfo& top = by_frame[server.url("/top.html")];
  EXPECT_EQ(top.origin, server.origin());
  EXPECT_TRUE(top.top_frame);
  EXPECT_EQ(top.window_label, "main");
  const CallerInfo& cross = by_frame[other.url("/frame.html")];
  EXPECT_EQ(cross.origin, other.origin());
  EXPECT_FALSE(cross.top_frame);
  EXPECT_EQ(cross.window_label, "main");
  const CallerInfo& sandboxed = by_frame[other.url("/sandboxed.html")];
  EXPECT_EQ(sandboxed.origin, "null");
  EXPECT_FALSE(sandboxed.top_frame);
  // Neither frame could dispatch a call in its parent's document.
  auto pose_cross = h.wait_report("pose-cross");
  auto pose_sandboxed = h.wait_report("pose-sandboxed");
  ASSERT_TRUE(pose_cross && pose_sandboxed);
  EXPECT_EQ((*pose_cross)["error"], "SecurityError");
  EXPECT_EQ((*pose_sandboxed)["error"], "SecurityError");
}

TEST(Engine, LookupByLabelFindsWindowsWithoutMakingAny) {
  PageServer server(Pages{{"/page.html", R"(<script>
const { WebviewWindow } = window.__VELMORA__.webviewWindow;
(async () => {
  const none = await WebviewWindow.getByLabel('nobody');
  const main = await WebviewWindow.getByLabel('main');
  window.__VELMORA__.core.invoke('report', { kind: 'lookup', none: none === null,
    main: main ? main.label : null, current: window.__VELMORA__.window.getCurrentWindow().label });
})();
</script>)"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/page.html")).ok());
  auto lookup = h.wait_report("lookup");
  ASSERT_TRUE(lookup.has_value());
  EXPECT_EQ((*lookup)["none"], true);
  EXPECT_EQ((*lookup)["main"], "main");
  EXPECT_EQ((*lookup)["current"], "main");
  EXPECT_EQ(h.runtime().window_labels(), std::vector<std::string>{"main"});
}

TEST(Engine, PagesCreateWindowsWithTheirOptionsAndRefusedOnesAreRefused) {
  PageServer other(Pages{{"/made.html", "<title>made page</title>"}});
  PageServer server(Pages{{"/page.html", R"(<script>
const { WebviewWindow } = window.__VELMORA__.webviewWindow;
const report = (kind, extra) => window.__VELMORA__.core.invoke('report', Object.assign({ kind }, extra));
const made = new WebviewWindow('made', { url: ')" +
                                             other.url("/made.html") + R"(',
  title: 'Made', width: 420, height: 310, theme: 'dark', center: true, resizable: false });
made.once('velmora://created', () => report('created'));
const refused = [
  ['decor', { url: ')" + other.url("/made.html") +
                                             R"(', decorations: false }],
  ['file', { url: 'file:///etc/passwd' }],
  ['own', { url: 'velmora://localhost/index.html' }],
  ['main', { url: ')" + other.url("/made.html") +
                                             R"(' }],
];
for (const [label, options] of refused) {
  new WebviewWindow(label, options).once('velmora://error', (e) =>
    report('refused-' + label, { message: e.payload }));
}
</script>)"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/page.html")).ok());
  ASSERT_TRUE(h.wait_report("created").has_value());
  const std::pair<const char*, const char*> refusals[] = {{"refused-decor", "option `decorations`"},
                                                          {"refused-file", "only http and https"},
                                                          {"refused-own", "only http and https"},
                                                          {"refused-main", "already exists"}};
  for (auto [kind, text] : refusals) {
    auto refused = h.wait_report(kind);
    ASSERT_TRUE(refused.has_value()) << kind;
    EXPECT_NE((*refused)["message"].get<std::string>().find(text), std::string::npos)
        << (*refused)["message"];
  }
  EXPECT_EQ(h.runtime().window_labels(), (std::vector<std::string>{"made", "main"}));
  GtkWindow* made = h.runtime().native_window("made");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(gtk_window_get_title(made), "Made");
  int width = 0, height = 0;
  gtk_window_get_default_size(made, &width, &height);
  EXPECT_EQ(width, 420);
  EXPECT_EQ(height, 310);
  EXPECT_FALSE(gtk_window_get_resizable(made));
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_TRUE(dark);
  ASSERT_TRUE(h.wait_until([&] {
    for (const auto& load : h.loads)
      if (load.label == "made" && load.phase == PageLoadPhase::finished) return true;
    return false;
  }));
}

// Whether the page of a first window made dark sees the dark scheme, under a settings file of
// the user's that says `prefer_dark` (none when empty). The toolkit reads its settings once a
// process, so each case is a test of its own.
void expect_a_dark_first_window_in_the_dark_scheme(const std::string& prefer_dark) {
  if (!prefer_dark.empty()) {
    const std::string folder = std::string(g_get_user_config_dir()) + "/gtk-3.0";
    ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/settings.ini")
        << "[Settings]\ngtk-application-prefer-dark-theme=" << prefer_dark << "\n";
  }
  PageServer server(Pages{{"/scheme.html", R"(<script>
window.__VELMORA__.core.invoke('report', { kind: 'scheme',
  dark: matchMedia('(prefers-color-scheme: dark)').matches });
</script>)"}});
  Harness h;
  WindowSpec spec;
  spec.label = "main";
  spec.url = server.url("/scheme.html");
  spec.dark = true;
  ASSERT_TRUE(h.runtime().create_window(spec).ok());
  auto scheme = h.wait_report("scheme");
  ASSERT_TRUE(scheme.has_value());
  EXPECT_EQ((*scheme)["dark"], true);
}

TEST(Engine, ADarkFirstWindowShowsItsPageInTheDarkScheme) {
  expect_a_dark_first_window_in_the_dark_scheme("");
}

TEST(Engine, ADarkFirstWindowShowsItsPageInTheDarkSchemeWhateverTheUsersSettingsSay) {
  expect_a_dark_first_window_in_the_dark_scheme("false");
}

TEST(Engine, RepliesCarryPageTextBackUnchangedAndInert) {
  PageServer server(Pages{{"/page.html", R"(<script>
const { invoke } = window.__VELMORA__.core;
const tricky = '"); window.__pwned = 1; ("</scr' + 'ipt><img src=x onerror="window.__pwned=2">' +
  '\u2028\u2029\\u0000 ${1} `' + "'" + '\ud83d\ude00';
(async () => {
  const echoed = await invoke('echo', { text: tricky, nested: { list: [1, null, true] } });
  let big = null, deep = null, missing = null;
  try { await invoke('echo', { text: 'x'.repeat(5 * 1024 * 1024) }); } catch (e) { big = e; }
  let nested = []; for (let i = 0; i < 100; ++i) nested = [nested];
  try { await invoke('echo', { nested }); } catch (e) { deep = e; }
  try { await invoke('no_such_command'); } catch (e) { missing = e; }
  const lone = await invoke('echo', { text: 'a\ud800b\udc00c' });
  // Calls made by hand, past the page API: every one that names its number is answered.
  const raw = (id, detail) => new Promise((resolve) => {
    const take = (event) => {
      const end = event.detail.indexOf('\n');
      if (Number(event.detail.slice(0, end)) !== id) return;
      window.removeEventListener('velmora:reply', take);
      resolve(JSON.parse(event.detail.slice(end + 1)));
    };
    window.addEventListener('velmora:reply', take);
    window.dispatchEvent(new CustomEvent('velmora:invoke', { detail }));
  });
  const levels = 200000;
  const rawDeep = await raw(900001, '900001\n{"a":' + '['.repeat(levels) + ']'.repeat(levels) +
    '}\necho');
  const rawBroken = await raw(900002, '900002\n{"a":');
  invoke('report', { kind: 'echo', same: echoed.text === tricky, echoed,
    pwned: typeof window.__pwned, big, deep, missing, lone: lone.text, rawDeep, rawBroken });
})();
</script>)"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/page.html")).ok());
  auto echo = h.wait_report("echo");
  ASSERT_TRUE(echo.has_value());
  EXPECT_EQ((*echo)["same"], true);
  EXPECT_EQ((*echo)["echoed"]["nested"], json({{"list", {1, nullptr, true}}}));
  EXPECT_EQ((*echo)["pwned"], "undefined");
  EXPECT_NE((*echo)["big"].get<std::string>().find("larger than"), std::string::npos);
  EXPECT_NE((*echo)["deep"].get<std::string>().find("nested deeper"), std::string::npos);
  EXPECT_EQ((*echo)["missing"], "Command no_such_command not found");
  EXPECT_EQ((*echo)["lone"], "a\ufffdb\ufffdc");
  for (const char* key : {"rawDeep", "rawBroken"}) {
    EXPECT_EQ((*echo)[key]["ok"], false) << key;
    EXPECT_TRUE((*echo)[key]["value"].is_string()) << key;
  }
}

TEST(Engine, APageGetsNoMoreThanTheBoundOfWindows) {
  PageServer server(Pages{{"/opener.html", "<title>opener</title>"}});
  Harness h;
  h.on_load = [&](const Webview& view, const PageLoadEvent& event) {
    if (view.label == "main" && event.phase == PageLoadPhase::finished)
      (void)h.runtime().run_script("main", R"(
let opened = 0;
for (let i = 0; i < 70; ++i) if (window.open('about:blank', 'w' + i)) ++opened;
window.__VELMORA__.core.invoke('report', { kind: 'opened', opened });)");
  };
  ASSERT_TRUE(h.open("main", server.url("/opener.html")).ok());
  auto opened = h.wait_report("opened");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ((*opened)["opened"], int(channel::kMaxPageWindows));
  EXPECT_EQ(h.runtime().window_labels().size(), channel::kMaxPageWindows + 1);
}

TEST(Engine, PopUpsOfTheEngineAreWindowsOfTheirOwnThatKnowTheirLabel) {
  PageServer server(
      Pages{{"/opener.html", "<title>opener</title>"}, {"/pop.html", R"(<title>pop</title><script>
const api = window.__VELMORA__;
// The first call waits until the shell has told the document its view.
api.core.invoke('echo').then(() =>
  api.core.invoke('report', { kind: 'popup', label: api.window.getCurrentWindow().label }));
</script>)"}});
  Harness h;
  h.on_load = [&](const Webview& view, const PageLoadEvent& event) {
    if (view.label == "main" && event.phase == PageLoadPhase::finished)
      (void)h.runtime().run_script(
          "main", "window.open('" + server.url("/pop.html") + "', 'pop', 'width=420,height=310');");
  };
  ASSERT_TRUE(h.open("main", server.url("/opener.html")).ok());
  auto popup = h.wait_report("popup");
  ASSERT_TRUE(popup.has_value());
  // The engine gives no window name with the request, so the shell names the pop-up.
  EXPECT_EQ((*popup)["label"], "popup-1");
  EXPECT_EQ(h.runtime().window_labels(), (std::vector<std::string>{"main", "popup-1"}));
  // The pop-up shares its opener's script manager, yet its call is its own.
  bool attributed = false;
  for (const auto& [command, caller] : h.gate().calls())
    if (command == "report" && caller.page_url == server.url("/pop.html")) {
      EXPECT_EQ(caller.window_label, "popup-1");
      attributed = true;
    }
  EXPECT_TRUE(attributed);
  int width = 0, height = 0;
  gtk_window_get_default_size(h.runtime().native_window("popup-1"), &width, &height);
  EXPECT_EQ(width, 420);
  EXPECT_EQ(height, 310);
}

// The program's own pages may open its other pages with the engine's window.open; a remote
// page may not, and its window.open answers null.
TEST(Engine, OwnPagesOpenOwnPagesWithWindowOpenAndRemotePagesDoNot) {
  PageServer server(Pages{{"/remote.html", "<title>remote</title>"}});
  Harness h({{"/own.html", "<title>own</title>"},
             {"/pop.html",
              "<script>window.__VELMORA__.core.invoke('report', "
              "{ kind: 'pop', href: location.href });</script>"}});
  h.on_load = [&](const Webview& view, const PageLoadEvent& event) {
    if (event.phase == PageLoadPhase::finished && (view.label == "remote" || view.label == "own"))
      (void)h.runtime().run_script(view.label, R"(
const made = window.open('velmora://localhost/pop.html', 'pop');
window.__VELMORA__.core.invoke('report', { kind: 'opened-' + document.title, made: !!made });)");
  };
  ASSERT_TRUE(h.open("remote", server.url("/remote.html")).ok());
  auto remote = h.wait_report("opened-remote");
  ASSERT_TRUE(remote.has_value());
  EXPECT_EQ((*remote)["made"], false);
  ASSERT_TRUE(h.open("own", "velmora://localhost/own.html").ok());
  auto own = h.wait_report("opened-own");
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ((*own)["made"], true);
  auto pop = h.wait_report("pop");
  ASSERT_TRUE(pop.has_value());
  EXPECT_EQ((*pop)["href"], "velmora://localhost/pop.html");
  EXPECT_EQ(h.runtime().window_labels().size(), 3u);
}

// Views that share a web process and a script manager (the engine's pop-ups, a page's child
// windows) are told apart by the engine's page of the sending frame: every call, from a top
// document or a frame, belongs to the window whose view sent it, whatever the page claims.
TEST(Engine, EveryCallBelongsToTheWindowWhoseViewSentItFromFramesToo) {
  const std::string who = R"(<script>
const ask = () => window.__VELMORA__.core.invoke('who', { from: document.title });
window.addEventListener('message', ask);
</script>)";
  PageServer frames(Pages{{"/frame.html", "<title>frame</title>" + who}});
  const std::string framed = "<iframe src='" + frames.url("/frame.html") + "'></iframe>";
  // The pop-up's page poses as another view where a page can write.
  PageServer server(Pages{{"/main.html", "<title>main</title>" + framed + who},
                          {"/pop.html", "<title>pop</title>" + framed + who + R"(<script>
globalThis.velmoraPageId = 1; globalThis.velmoraBridgeTold = 'main';
</script>)"}});
  Harness h;
  int finished = 0;
  h.on_load = [&](const Webview&, const PageLoadEvent& event) {
    finished += event.phase == PageLoadPhase::finished;
  };
  ASSERT_TRUE(h.open("main", server.url("/main.html")).ok());
  ASSERT_TRUE(h.wait_until([&] { return finished == 1; }));
  (void)h.runtime().run_script("main", "window.open('" + server.url("/pop.html") +
                                           "'); new window.__VELMORA__."
                                           "webviewWindow.WebviewWindow('child', { url: '" +
                                           server.url("/main.html") + "', parent: 'main' });");
  ASSERT_TRUE(h.wait_until([&] { return finished == 3; }));
  // Every document asks once all three windows exist, each in its own window's name.
  for (const char* label : {"main", "popup-1", "child"})
    (void)h.runtime().run_script(label,
                                 "postMessage('go', '*'); for (let i = 0; i < frames.length; ++i) "
                                 "frames[i].postMessage('go', '*');");

  std::map<std::pair<std::string, bool>, std::set<std::string>> windows_of;
  ASSERT_TRUE(h.wait_until([&] {
    windows_of.clear();
    int calls = 0;
    for (const auto& [command, caller] : h.gate().calls())
      if (command == "who") {
        windows_of[{caller.page_url, caller.top_frame}].insert(caller.window_label);
        ++calls;
      }
    return calls == 6;
  })) <<
      [&] {
        std::string seen;
        for (const auto& [command, caller] : h.gate().calls())
          seen += command + " " + caller.page_url + " " + caller.window_label + "\n";
        return seen;
      }();
  const auto top = [](const std::string& url) { return std::make_pair(url, true); };
  const auto inner = [](const std::string& url) { return std::make_pair(url, false); };
  EXPECT_EQ(windows_of[top(server.url("/main.html"))], (std::set<std::string>{"child", "main"}));
  EXPECT_EQ(windows_of[top(server.url("/pop.html"))], std::set<std::string>{"popup-1"});
  EXPECT_EQ(windows_of[inner(frames.url("/frame.html"))],
            (std::set<std::string>{"child", "main", "popup-1"}));
  for (const auto& [command, caller] : h.gate().calls()) {
    if (command == "who") {
      EXPECT_EQ(caller.webview_label, caller.window_label);
    }
  }
}

// The message dialogs on screen, the program's toplevels that are not its windows.
int dialogs_shown() {
  int shown = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it; it = it->next)
    shown += GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data));
  g_list_free(all);
  return shown;
}

// A page that asks for a thousand dialogs gets one, the rest refused at once, and no worker of
// the program waits on any of them: a dialog of the program's own still shows meanwhile.
TEST(Engine, APageShowsOneDialogAtATimeAndHoldsNoWorker) {
  PageServer server(Pages{{"/page.html", R"(<title>dialogs</title><script>
const { invoke } = window.__VELMORA__.core;
const calls = [];
for (let i = 0; i < 1000; ++i) calls.push(invoke('plugin:dialog|message', { message: 'n' + i }));
Promise.allSettled(calls.slice(1)).then((settled) => invoke('report', { kind: 'refused',
  count: settled.filter((s) => s.status === 'rejected').length, reason: settled[0].reason }));
calls[0].then((value) => invoke('report', { kind: 'answered', value }));
</script>)"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/page.html")).ok());
  auto refused = h.wait_report("refused");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ((*refused)["count"], 999);
  EXPECT_EQ((*refused)["reason"],
            "a dialog of this window's page is open already: a page may show one at a time");
  EXPECT_EQ(dialogs_shown(), 1);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    MessageDialog own = new_message_dialog(get_dialog_state(h.runtime().handle()), "own");
    (void)h.runtime().show_dialog_and_wait(own);
    done = true;
  });
  EXPECT_TRUE(h.wait_until([&] { return dialogs_shown() == 2; }));
  // Every dialog closed unanswered declines; the page's call is answered then.
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it; it = it->next)
    if (GTK_IS_MESSAGE_DIALOG(it->data)) gtk_widget_destroy(GTK_WIDGET(it->data));
  g_list_free(all);
  EXPECT_TRUE(h.wait_until([&] { return done.load(); }));
  worker.join();
  auto answered = h.wait_report("answered");
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ((*answered)["value"], nullptr);
}

TEST(Engine, LinksForNewWindowsOpenWithTheSystemUnlessThePageCancelledTheClick) {
  // A stand-in for the desktop's opener records the argument array it was given.
  std::string bin = std::string(g_get_tmp_dir()) + "/velmora-opener-" + std::to_string(getpid());
  g_mkdir_with_parents(bin.c_str(), 0700);
  std::string record = bin + "/opened.txt";
  std::string fake = bin + "/xdg-open";
  g_file_set_contents(
      fake.c_str(),
      ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n").c_str(),
      -1, nullptr);
  g_chmod(fake.c_str(), 0700);
  g_setenv("PATH", (bin + ":" + g_getenv("PATH")).c_str(), TRUE);

  PageServer server(Pages{{"/links.html", R"(<title>links</title>
<a id=cancelled target=_blank href='https://cancelled.example/'>cancelled</a>
<a id=open target=_blank href='https://open.example/a b?x=1&y=$(id)'>open</a>
<a id=file target=_blank href='file:///etc/passwd'>file</a>
<script>
document.getElementById('cancelled').addEventListener('click', (e) => e.preventDefault());
window.addEventListener('load', () => {
  for (const id of ['cancelled', 'file', 'open']) document.getElementById(id).click();
  window.__VELMORA__.core.invoke('report', { kind: 'clicked', href: location.href });
});
</script>)"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/links.html")).ok());
  ASSERT_TRUE(h.wait_report("clicked").has_value());
  gchar* opened = nullptr;
  ASSERT_TRUE(h.wait_until([&] {
    g_free(opened);
    opened = nullptr;
    return g_file_get_contents(record.c_str(), &opened, nullptr, nullptr) &&
           std::string(opened).find('\n') != std::string::npos;
  }));
  // Only the link that nobody cancelled, with its address as one argument.
  EXPECT_EQ(std::string(opened), "https://open.example/a%20b?x=1&y=$(id)\n");
  g_free(opened);
  EXPECT_EQ(h.runtime().window_labels(), std::vector<std::string>{"main"});
}

TEST(Engine, AProgramThatCannotStartIsAnError) {
  // A file that holds no program although it may be executed, as a damaged installer would.
  std::string folder =
      std::string(g_get_tmp_dir()) + "/velmora-no-program-" + std::to_string(getpid());
  g_mkdir_with_parents(folder.c_str(), 0700);
  std::string not_a_program = folder + "/installer.exe";
  g_file_set_contents(not_a_program.c_str(), "MZ not a program here", -1, nullptr);
  g_chmod(not_a_program.c_str(), 0700);

  Harness h;
  for (const std::string& program :
       {not_a_program, folder + "/missing", std::string("velmora-no-such-program")}) {
    auto started = h.runtime().spawn_process(ProcessCommand{program, {"--flag"}});
    ASSERT_FALSE(started.ok()) << program;
    EXPECT_EQ(started.message().rfind("cannot start `" + program + "`: ", 0), 0u)
        << started.message();
  }
  std::filesystem::remove_all(folder);
}

TEST(Engine, CloseRequestsMayBePreventedAndTheWindowReportsItsEnd) {
  PageServer server(Pages{{"/page.html", "<title>page</title>"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/page.html")).ok());
  ASSERT_TRUE(h.open("second", server.url("/page.html")).ok());
  int requests = 0, ends = 0;
  bool prevent = true;
  h.runtime().add_window_event_listener("second", [&](const WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::close_requested) {
      ++requests;
      if (prevent) event.close_request->prevent();
    }
    if (event.kind == WindowEvent::Kind::destroyed) ++ends;
  });
  ASSERT_TRUE(h.runtime().close_window("second").ok());
  // The request is queued: nothing happens before the loop takes it.
  EXPECT_EQ(requests, 0);
  ASSERT_TRUE(h.wait_until([&] { return requests == 1; }));
  EXPECT_TRUE(h.runtime().has_window("second"));
  prevent = false;
  ASSERT_TRUE(h.runtime().close_window("second").ok());
  ASSERT_TRUE(h.wait_until([&] { return ends == 1; }));
  EXPECT_FALSE(h.runtime().has_window("second"));
  EXPECT_FALSE(h.runtime().set_window_title("second", "gone").ok());
  EXPECT_FALSE(h.runtime().close_window("second").ok());

  // Mute reaches the engine's view.
  WebKitWebView* view = h.view("main");
  ASSERT_TRUE(
      h.runtime()
          .with_native_webview(
              "main", [](NativeWebview& native) { EXPECT_TRUE(native.set_muted(true).ok()); })
          .ok());
  EXPECT_TRUE(webkit_web_view_get_is_muted(view));
}

TEST(Engine, OperationsFromOtherThreadsAreCarriedOutOnTheLoop) {
  PageServer server(Pages{{"/page.html", "<title>page</title>"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/page.html")).ok());
  std::atomic<bool> done{false};
  base::Result<void> titled = base::make_error("not run");
  bool exists = false, missing = true;
  std::thread worker([&] {
    titled = h.runtime().set_window_title("main", "From a worker");
    exists = h.runtime().has_window("main");
    missing = h.runtime().has_window("nobody");
    done = true;
  });
  ASSERT_TRUE(h.wait_until([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(titled.ok());
  EXPECT_TRUE(exists);
  EXPECT_FALSE(missing);
  EXPECT_STREQ(gtk_window_get_title(h.runtime().native_window("main")), "From a worker");
}

TEST(Engine, AFixedSizeWindowMadeMaximisableMaximisesOnceResizableAndGoesFullScreen) {
  PageServer server(Pages{{"/page.html", "<title>page</title>"}});
  Harness h;
  WindowSpec spec;
  spec.label = "newwindow";
  spec.url = server.url("/page.html");
  spec.title = "fixed";
  spec.resizable = false;
  ASSERT_TRUE(h.runtime().create_window(spec).ok());
  GtkWindow* window = h.runtime().native_window("newwindow");
  ASSERT_TRUE(h.wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  EXPECT_FALSE(h.runtime().is_window_maximizable("newwindow").value());
  // The order of a page in client mode: maximisable, maximise, resizable.
  ASSERT_TRUE(h.runtime().set_window_maximizable("newwindow", true).ok());
  ASSERT_TRUE(h.runtime().maximize_window("newwindow").ok());
  ASSERT_TRUE(h.runtime().set_window_resizable("newwindow", true).ok());
  EXPECT_TRUE(h.runtime().is_window_maximizable("newwindow").value());
  EXPECT_TRUE(h.wait_until([&] { return gtk_window_is_maximized(window); }));

  ASSERT_TRUE(h.runtime().set_window_full_screen("newwindow", true).ok());
  EXPECT_TRUE(h.runtime().is_window_full_screen("newwindow").value());
  EXPECT_TRUE(h.wait_until([&] {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN);
  }));
  ASSERT_TRUE(h.runtime().set_window_full_screen("newwindow", false).ok());
  EXPECT_FALSE(h.runtime().is_window_full_screen("newwindow").value());
}

// The longest a probe may run, as the `timeout` command that starts it reads it.
const std::string kProbeSeconds = std::to_string(
    std::chrono::duration_cast<std::chrono::seconds>(test_support::kPatience).count());

// The run call in a process of its own: its output and exit status.
struct Ran {
  int status = -1;
  std::string out, err;
};
Ran run_probe(const std::vector<std::string>& args, GPid* background = nullptr) {
  std::vector<gchar*> argv = {const_cast<gchar*>("timeout"),
                              const_cast<gchar*>(kProbeSeconds.c_str()),
                              const_cast<gchar*>(RUN_APP_PROBE)};
  for (auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  Ran ran;
  GError* error = nullptr;
  if (background) {
    EXPECT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                              nullptr, background, &error));
    return ran;
  }
  gchar *out = nullptr, *err = nullptr;
  gint wait = 0;
  EXPECT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                           &out, &err, &wait, &error));
  ran.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  ran.out = out ? out : "";
  ran.err = err ? err : "";
  g_free(out);
  g_free(err);
  return ran;
}

// The engine's web processes among this process's descendants (under bubblewrap when they
// are sandboxed).
std::vector<pid_t> web_processes() {
  return test_support::descendants_named(getpid(), "WebKitWebProces");
}

std::string namespace_of(pid_t pid, const std::string& kind) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, error);
}

TEST(Engine, PagesRunInTheSandboxAndSeeNeitherTheUsersFilesNorTheProgramsData) {
  namespace fs = std::filesystem;
  // A file in the user's home and one in the program's data folder, where the engine keeps
  // cookies and storage: the pages' process must see neither.
  const fs::path home = g_get_home_dir();
  const fs::path data = fs::path(g_get_user_data_dir()) / "org.velmora.enginetest";
  fs::create_directories(data);
  const fs::path secrets[] = {home / "private-notes.txt", data / "private-state.txt"};
  for (const auto& secret : secrets) std::ofstream(secret) << "not for pages\n";

  PageServer server(Pages{{"/page.html", "<title>page</title><p>sandboxed</p>"}});
  Harness h;
  ASSERT_TRUE(h.open("main", server.url("/page.html")).ok());
  ASSERT_TRUE(h.wait_until([&] {
    for (const auto& load : h.loads)
      if (load.phase == PageLoadPhase::finished) return true;
    return false;
  }));
  auto web = web_processes();
  ASSERT_FALSE(web.empty()) << "no web process of this test found";
  for (pid_t pid : web) {
    for (const char* kind : {"pid", "net", "mnt", "uts"})
      EXPECT_NE(namespace_of(pid, kind), namespace_of(getpid(), kind)) << kind << " of " << pid;
    // What the process sees of the file system, through its own root.
    const fs::path root = "/proc/" + std::to_string(pid) + "/root";
    ASSERT_TRUE(fs::exists(root / "usr/share")) << "the web process's view cannot be read";
    for (const auto& secret : secrets) {
      EXPECT_TRUE(fs::exists(secret));
      EXPECT_FALSE(fs::exists(root / secret.relative_path())) << secret;
    }
  }
  for (const auto& secret : secrets) fs::remove(secret);
}

TEST(Engine, TheRunCallStartsUpAndEndsWithTheCodesOfItsOutcome) {
  PageServer server(Pages{{"/page.html", "<title>page</title>"}});
  const std::string id = "org.velmora.probe" + std::to_string(getpid());
  struct Case {
    std::string mode;
    int status;
    std::string out, err;
  } cases[] = {
      {"exit", 7, "setup hook: main exists\n", ""},
      {"hook-fails", 101, "setup hook: main exists\n",
       "Failed to setup app: error encountered during setup hook: boom\n"},
      {"bad-window", 101, "", "Failed to setup app: "},
      {"bad-updater", 101, "",
       "running the application failed: failed to read the settings of plugin `updater`"},
  };
  for (const auto& c : cases) {
    Ran ran = run_probe({c.mode, id + "." + c.mode, server.url("/page.html")});
    EXPECT_EQ(ran.status, c.status) << c.mode << ": " << ran.err;
    EXPECT_EQ(ran.out, c.out) << c.mode;
    EXPECT_EQ(ran.err.find(c.err), 0u) << c.mode << ": " << ran.err;
  }
}

TEST(Engine, ASecondStartHandsOverAndEndsWithZero) {
  PageServer server(Pages{{"/page.html", "<title>page</title>"}});
  const std::string id = "org.velmora.second" + std::to_string(getpid());
  std::string page = server.url("/page.html");
  std::vector<gchar*> argv = {const_cast<gchar*>("timeout"),
                              const_cast<gchar*>(kProbeSeconds.c_str()),
                              const_cast<gchar*>(RUN_APP_PROBE),
                              const_cast<gchar*>("wait"),
                              const_cast<gchar*>(id.c_str()),
                              page.data(),
                              nullptr};
  GPid first = 0;
  gint out = -1;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                       nullptr, nullptr, &first, nullptr, &out, nullptr, nullptr));
  // The first start is the running instance once its set-up hook has run.
  std::string said;
  while (said.find("setup hook: main exists\n") == std::string::npos) {
    pollfd readable{out, POLLIN, 0};
    ASSERT_GT(poll(&readable, 1, int(test_support::kPatience.count())), 0) << said;
    char buffer[256];
    ssize_t n = read(out, buffer, sizeof buffer);
    ASSERT_GT(n, 0) << said;
    said.append(buffer, size_t(n));
  }
  Ran second = run_probe({"wait", id, page});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "");
  // The running instance took the hand-over and, as its callback says, ended with 3.
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // The `timeout` that started the first leads its process group: helpers of the first that
  // are still on their way out end with it rather than keep the test's output open.
  kill(-first, SIGKILL);
  close(out);
}

}  // namespace
}  // namespace shell::gtk::testing
