// The page-load hook: by web view, window, address and phase, the operations it asks for.
#include "client/src/page_load.h"

#include <gtest/gtest.h>

#include "client_page_scripts.h"
#include "shell/headless/headless_runtime.h"

namespace {

using Log = std::vector<std::string>;
namespace scripts = client::page_scripts;

// The log with each script text written as the script's file name.
Log readable(const Log& log) {
  Log out;
  for (auto entry : log) {
    for (size_t i = 0; i < scripts::kAll.size(); ++i) {
      auto at = entry.find(scripts::kAll[i]);
      if (at != std::string::npos) entry.replace(at, scripts::kAll[i].size(), scripts::kNames[i]);
    }
    out.push_back(entry);
  }
  return out;
}

Log load(const std::string& label, const std::string& url, shell::PageLoadPhase phase) {
  auto runtime = shell::headless::HeadlessRuntime::create();
  runtime->add_window("main");
  if (label != "main") runtime->add_window(label);
  runtime->queue_tasks(true);  // close requests stay queued, as on the event loop
  auto parsed = base::Url::parse(url);
  EXPECT_TRUE(parsed.ok()) << url;
  client::on_page_load(shell::Webview{runtime->handle(), label}, {parsed.value(), phase});
  return readable(runtime->log());
}

constexpr auto kStarted = shell::PageLoadPhase::started;
constexpr auto kFinished = shell::PageLoadPhase::finished;

struct Case {
  const char* what;
  std::string label;
  std::string url;
  shell::PageLoadPhase phase;
  Log expected;
};

const std::string kCtx = "run_script_in_page ";

TEST(PageLoad, OperationsByWindowAddressAndPhase) {
  const std::string m = "get_webview_window main";
  const std::vector<Case> cases = {
      {"portal page starts in main",
       "main",
       "http://localhost:8001/pc.php",
       kStarted,
       {kCtx + "main no_context_menu.js", m, "set_window_title main Velmoravoru"}},
      {"portal page finishes in main",
       "main",
       "http://localhost:8001/pc.php",
       kFinished,
       {kCtx + "main no_context_menu.js", m, kCtx + "main app_link.js",
        kCtx + "main window_open_override.js"}},
      {"page starts in a link window",
       "aHR0cDovL2xvY2Fs",
       "http://localhost:8001/game.php",
       kStarted,
       {kCtx + "aHR0cDovL2xvY2Fs no_context_menu.js", m, kCtx + "aHR0cDovL2xvY2Fs title_sync.js"}},
      {"page finishes in a link window",
       "aHR0cDovL2xvY2Fs",
       "http://localhost:8001/game.php",
       kFinished,
       {kCtx + "aHR0cDovL2xvY2Fs no_context_menu.js", m, kCtx + "aHR0cDovL2xvY2Fs app_link.js"}},
      {"client mode starts",
       "main",
       "http://localhost:8001/g.php?id=3&is_client=1",
       kStarted,
       {kCtx + "main no_context_menu.js", m, kCtx + "main hide_top_frame.js",
        kCtx + "main client_title.js"}},
      {"client mode finishes",
       "main",
       "http://localhost:8001/g.php?is_client=1",
       kFinished,
       {kCtx + "main no_context_menu.js", m, "set_window_maximizable main true",
        "maximize_window main", "set_window_resizable main true"}},
      {"is_client=10 is client mode",
       "main",
       "http://localhost:8001/g.php?is_client=10",
       kStarted,
       {kCtx + "main no_context_menu.js", m, kCtx + "main hide_top_frame.js",
        kCtx + "main client_title.js"}},
      {"the flag in the fragment is not",
       "main",
       "http://localhost:8001/g.php#is_client=1",
       kStarted,
       {kCtx + "main no_context_menu.js", m, "set_window_title main Velmoravoru"}},
      {"the flag in the path is not",
       "main",
       "http://localhost:8001/is_client=1",
       kStarted,
       {kCtx + "main no_context_menu.js", m, "set_window_title main Velmoravoru"}},
      {"the flag in capitals is not",
       "main",
       "http://localhost:8001/?IS_CLIENT=1",
       kStarted,
       {kCtx + "main no_context_menu.js", m, "set_window_title main Velmoravoru"}},
      {"qq callback in the pop-up",
       "newwindow",
       "http://localhost:8001/login/qqcallback?c=1",
       kStarted,
       {kCtx + "newwindow no_context_menu.js", m, "get_webview_window newwindow",
        "close_window newwindow", "run_script_in_page main window.location.reload();\r\n"}},
      {"weibo callback, finished",
       "newwindow",
       "http://localhost:8001/x/login/weibocallback",
       kFinished,
       {kCtx + "newwindow no_context_menu.js", m, "get_webview_window newwindow",
        "close_window newwindow", "run_script_in_page main window.location.reload();\r\n"}},
      {"weixin callback in the query",
       "newwindow",
       "http://localhost:8001/index.php?m=Login&a=weixin&code=2",
       kStarted,
       {kCtx + "newwindow no_context_menu.js", m, "get_webview_window newwindow",
        "close_window newwindow", "run_script_in_page main window.location.reload();\r\n"}},
      {"weixin text in the path is no callback",
       "newwindow",
       "http://localhost:8001/m=Login&a=weixin",
       kStarted,
       {kCtx + "newwindow no_context_menu.js", m, kCtx + "newwindow title_sync.js"}},
      {"callback on an IP-address host",
       "newwindow",
       "http://127.0.0.1:8001/login/qqcallback",
       kStarted,
       {kCtx + "newwindow no_context_menu.js", m, kCtx + "newwindow title_sync.js"}},
      {"callback on a look-alike host",
       "newwindow",
       "http://evil-localhost/login/qqcallback",
       kStarted,
       {kCtx + "newwindow no_context_menu.js", m, kCtx + "newwindow title_sync.js"}},
      {"callback on a host that ends with the login host",
       "newwindow",
       "http://x.localhost/login/qqcallback",
       kStarted,
       {kCtx + "newwindow no_context_menu.js", m, kCtx + "newwindow title_sync.js"}},
      {"callback in the main window",
       "main",
       "http://localhost:8001/login/qqcallback",
       kStarted,
       {kCtx + "main no_context_menu.js", m, "set_window_title main Velmoravoru"}},
      {"callback in a named pop-up",
       "_blank",
       "http://localhost:8001/login/qqcallback",
       kFinished,
       {kCtx + "_blank no_context_menu.js", m, kCtx + "_blank app_link.js"}},
  };
  for (const auto& c : cases) EXPECT_EQ(load(c.label, c.url, c.phase), c.expected) << c.what;
}

TEST(PageLoad, TheLoginPopupClosesOnlyAfterTheHookReturns) {
  auto runtime = shell::headless::HeadlessRuntime::create();
  runtime->add_window("main");
  runtime->add_window("newwindow");
  runtime->queue_tasks(true);
  auto url = base::Url::parse("http://localhost:8001/login/qqcallback").value();
  client::on_page_load(shell::Webview{runtime->handle(), "newwindow"}, {url, kStarted});
  EXPECT_TRUE(runtime->has_window("newwindow"));
  runtime->run_pending();
  EXPECT_FALSE(runtime->has_window("newwindow"));
}

}  // namespace
