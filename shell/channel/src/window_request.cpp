// The options of a window that a page asks for, read as window settings: only the page API's
// options, an address the caller may open, and sizes the display can take.
#include "shell/channel/window_request.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "base/url.h"
#include "shell/channel/frames.h"
#include "shell/config/window_settings.h"

namespace shell::channel {

namespace {

constexpr std::array<std::string_view, 9> kAcceptedOptions = {
    "url", "title", "width", "height", "theme", "center", "resizable", "visible", "parent"};

base::Error option_error(std::string_view key, std::string_view what) {
  return base::make_error("invalid window option `" + std::string(key) + "`: " + std::string(what));
}

base::Result<std::string> window_address(const config::WindowAddress& address, bool local_caller) {
  if (const auto* external = std::get_if<config::ExternalAddress>(&address))
    return external->url.href();
  if (const auto* other = std::get_if<config::OtherSchemeAddress>(&address)) {
    if (local_caller && is_own_page(other->url)) return other->url.href();
    return option_error("url", "only http and https addresses may be opened in a window");
  }
  // A relative text names one of the program's own pages, which only its own pages open.
  const std::string& path = std::get<config::AppPage>(address).path;
  if (!local_caller || path.empty())
    return option_error("url", "the address must be an absolute http or https address");
  auto page = base::Url::parse(path, std::string(kAssetOrigin) + "/");
  if (!page) return option_error("url", page.message());
  return page->href();
}

double window_size(double size, double fallback, double limit) {
  if (!std::isfinite(size)) size = fallback;
  return std::clamp(size, 1.0, std::max(1.0, limit));
}

}  // namespace

base::Result<void> check_new_window(std::string_view label,
                                    const std::optional<std::string>& parent,
                                    const std::function<bool(std::string_view)>& is_open) {
  if (!is_valid_window_label(label))
    return base::make_error("window labels may hold only letters, digits, `-`, `/`, `:` and `_`");
  if (is_open(label))
    return base::make_error("a window with the label `" + std::string(label) + "` already exists");
  if (parent && !is_open(*parent))
    return base::make_error("the parent window `" + *parent + "` does not exist");
  return base::ok();
}

base::Result<void> check_page_window_room(std::size_t page_windows) {
  if (page_windows < kMaxPageWindows) return base::ok();
  return base::make_error("pages may keep at most " + std::to_string(kMaxPageWindows) +
                          " windows open at once");
}

base::Result<PopupPlan> plan_popup(std::string_view address, std::string_view opener_address,
                                   std::string_view window_name, std::size_t page_windows,
                                   const std::function<bool(std::string_view)>& is_open,
                                   unsigned& popups_made) {
  bool allowed = address.empty() || address == "about:blank";
  if (auto url = base::Url::parse(address)) {
    allowed = allowed || url->scheme() == "http" || url->scheme() == "https" ||
              (is_own_page(*url) && is_own_page(opener_address));
  }
  if (!allowed) return base::make_error("pop-ups show only web pages");
  if (auto room = check_page_window_room(page_windows); !room) return room.error();
  std::string label;
  if (window_name != "_blank" && is_valid_window_label(window_name) && !is_open(window_name))
    label = window_name;
  while (label.empty() || is_open(label)) label = "popup-" + std::to_string(++popups_made);
  return PopupPlan{std::move(label), std::string(config::kDefaultWindowTitle)};
}

std::pair<double, double> popup_size(double asked_width, double asked_height, bool from_link,
                                     std::pair<double, double> display) {
  const bool asked = !from_link && asked_width > 0 && asked_height > 0;
  return {window_size(asked ? asked_width : config::kDefaultWindowWidth,
                      config::kDefaultWindowWidth, display.first),
          window_size(asked ? asked_height : config::kDefaultWindowHeight,
                      config::kDefaultWindowHeight, display.second)};
}

base::Result<void> check_window_title(std::string_view title) {
  if (title.size() > kMaxTitleBytes)
    return base::make_error("a window title may be at most " + std::to_string(kMaxTitleBytes) +
                            " bytes long");
  return base::ok();
}

WindowSpec window_spec_of(const PageWindowRequest& request) {
  WindowSpec spec;
  spec.label = request.label;
  spec.url = request.url;
  spec.title = request.title.value_or(std::string(config::kDefaultWindowTitle));
  spec.width = request.width;
  spec.height = request.height;
  if (request.theme) spec.dark = *request.theme == PageWindowRequest::Theme::dark;
  spec.center = request.center;
  spec.resizable = request.resizable;
  spec.visible = request.visible;
  spec.parent = request.parent;
  spec.web_process_of = request.opener_view;
  return spec;
}

bool is_valid_window_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabelBytes) return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

base::Result<PageWindowRequest> read_page_window_request(const std::string& label,
                                                         const base::json::Value& options,
                                                         bool local_caller,
                                                         std::pair<double, double> display) {
  if (label.size() > kMaxLabelBytes)
    return base::make_error("a window label may be at most " + std::to_string(kMaxLabelBytes) +
                            " bytes long");
  if (!options.is_object()) return base::make_error("the window options are not an object");
  bool has_title = false;
  for (const auto& [key, value] : options.entries()) {
    if (std::find(kAcceptedOptions.begin(), kAcceptedOptions.end(), key) == kAcceptedOptions.end())
      return option_error(key, "not accepted for a window that a page asks for");
    has_title = has_title || key == "title";
  }
  std::string_view failed_key;
  auto settings = config::read_window_settings(options.entries(), &failed_key);
  if (!settings) {
    // A value that its field refuses names the field; a field given twice says so itself.
    if (!failed_key.empty()) return option_error(failed_key, settings.message());
    return settings.error();
  }

  PageWindowRequest request;
  request.label = label;
  // Without an address the window opens the program's start page, which only its own
  // pages may ask for.
  auto url = window_address(settings->url, local_caller);
  if (!url) return url.error();
  request.url = std::move(url.value());
  if (has_title) {
    if (auto fits = check_window_title(settings->title); !fits)
      return option_error("title", fits.message());
    request.title = settings->title;
  }
  const config::WindowSettings defaults;
  request.width = window_size(settings->width, defaults.width, display.first);
  request.height = window_size(settings->height, defaults.height, display.second);
  if (settings->theme)
    request.theme = *settings->theme == config::Theme::dark ? PageWindowRequest::Theme::dark
                                                            : PageWindowRequest::Theme::light;
  request.center = settings->center;
  request.resizable = settings->resizable;
  request.visible = settings->visible;
  request.parent = settings->parent;
  return request;
}

}  // namespace shell::channel
