// The page-load hook: page scripts, window titles, client mode and the login callback.
#include "client/src/page_load.h"

#include <string>
#include <string_view>

#include "client/src/deployment.h"
#include "client/src/main_window.h"
#include "client_page_scripts.h"

namespace client {
namespace {

namespace scripts = client::page_scripts;

constexpr std::string_view kLoginPopupLabel = "newwindow";
constexpr std::string_view kWeixinCallbackQuery = "m=Login&a=weixin";
constexpr std::string_view kQqCallbackPath = "/login/qqcallback";
constexpr std::string_view kWeiboCallbackPath = "/login/weibocallback";
constexpr std::string_view kClientModeQuery = "is_client=1";
constexpr std::string_view kMainTitle = "Velmoravoru";

// The host when it is a domain name; nothing for an IP address or no host.
std::string_view url_domain(const base::Url& url) {
  return url.host_kind() == base::Url::HostKind::domain ? std::string_view(url.hostname())
                                                        : std::string_view();
}
std::string url_path(const base::Url& url) { return url.pathname(); }
// The text between "?" and "#"; an address without "?" has the empty query.
std::string_view url_query(const base::Url& url) {
  return url.query() ? std::string_view(*url.query()) : std::string_view();
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

void run(const shell::Webview& webview, std::string_view script) {
  (void)shell::run_script_in_page(webview, std::string(script));
}

// A login through another site has come back to the H5 login host in the pop-up.
bool login_callback_rule(const shell::Webview& webview, const base::Url& url) {
  if (webview.label != kLoginPopupLabel) return false;
  if (url_domain(url) != deployment::h5_login_host()) return false;
  return contains(url_query(url), kWeixinCallbackQuery) ||
         contains(url_path(url), kQqCallbackPath) || contains(url_path(url), kWeiboCallbackPath);
}

void client_mode_rule(const shell::Webview& webview, const shell::PageLoadEvent& event) {
  auto window = shell::window_of_webview(webview);
  bool client_mode = contains(url_query(event.url), kClientModeQuery);
  bool finished = event.phase == shell::PageLoadPhase::finished;
  if (client_mode && finished) {
    // The shell carries out a maximise asked for while the window is fixed in size once the
    // window is resizable, as window managers maximise only resizable windows.
    (void)shell::set_window_maximizable(window, true);
    (void)shell::maximize_window(window);
    (void)shell::set_window_resizable(window, true);
  } else if (client_mode) {
    run(webview, scripts::kHideTopFrame);
    run(webview, scripts::kClientTitle);
  } else if (finished) {
    run(webview, scripts::kAppLink);
    if (window.label == kMainWindowLabel) run(webview, scripts::kWindowOpenOverride);
  } else if (window.label == kMainWindowLabel) {
    (void)shell::set_window_title(window, kMainTitle);
  } else {
    run(webview, scripts::kTitleSync);
  }
}

}  // namespace

void on_page_load(const shell::Webview& webview, const shell::PageLoadEvent& event) {
  run(webview, scripts::kNoContextMenu);
  auto main = shell::get_webview_window(webview.app, kMainWindowLabel);

  if (login_callback_rule(webview, event.url)) {
    if (auto popup = shell::get_webview_window(webview.app, webview.label)) {
      (void)shell::close_window(*popup);
    }
    if (main) (void)shell::run_script_in_page(*main, std::string(kReloadScript));
    return;
  }
  client_mode_rule(webview, event);
}

}  // namespace client
