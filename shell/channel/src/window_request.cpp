// The options of a window that a page asks for: only the page API's options, an address the
// caller may open, and sizes the display can take.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/url.h"
#include "shell/channel/channel.h"

namespace shell::channel {

namespace {

constexpr std::array<std::string_view, 9> kAcceptedOptions = {
    "url", "title", "width", "height", "theme", "center", "resizable", "visible", "parent"};

base::Error option_error(std::string_view key, std::string_view what) {
  return base::make_error("invalid window option `" + std::string(key) + "`: " + std::string(what));
}

// The theme text compared after lower-casing. Of all the characters whose lower case falls
// in "dark", only the Kelvin sign lies outside ASCII.
bool is_dark_theme(std::string text) {
  std::string lowered;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "\xE2\x84\xAA") == 0) {
      lowered += 'k';
      i += 2;
      continue;
    }
    char c = text[i];
    lowered += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return lowered == "dark";
}

base::Result<std::string> window_address(const nlohmann::json& value, bool local_caller) {
  if (!value.is_string()) return option_error("url", "expected a text");
  const std::string text = value.get<std::string>();
  auto absolute = base::Url::parse(text);
  if (absolute) {
    const std::string& scheme = absolute->scheme();
    if (scheme == "http" || scheme == "https") return absolute->href();
    if (local_caller && absolute->origin() == kAssetOrigin) return absolute->href();
    if (local_caller && scheme == kAssetScheme && absolute->hostname() == "localhost")
      return absolute->href();
    return option_error("url", "only http and https addresses may be opened in a window");
  }
  // A relative text names one of the program's own pages, which only its own pages open.
  if (!local_caller || text.empty())
    return option_error("url", "the address must be an absolute http or https address");
  auto page = base::Url::parse(text, std::string(kAssetOrigin) + "/");
  if (!page) return option_error("url", page.message());
  return page->href();
}

base::Result<double> window_size(const nlohmann::json& value, std::string_view key, double fallback,
                                 double limit) {
  double size = fallback;
  if (!value.is_null()) {
    if (!value.is_number()) return option_error(key, "expected a number");
    size = value.get<double>();
  }
  if (!std::isfinite(size)) size = fallback;
  return std::clamp(size, 1.0, std::max(1.0, limit));
}

base::Result<bool> flag(const nlohmann::json& value, std::string_view key) {
  if (!value.is_boolean()) return option_error(key, "expected a boolean");
  return value.get<bool>();
}

}  // namespace

base::Error too_many_page_windows() {
  return base::make_error("pages may keep at most " + std::to_string(kMaxPageWindows) +
                          " windows open at once");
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
  return spec;
}

base::Result<std::string> sender_label(const std::vector<std::string>& group_labels,
                                       const std::optional<std::string>& claimed_view) {
  if (group_labels.size() == 1) return group_labels.front();
  if (claimed_view &&
      std::find(group_labels.begin(), group_labels.end(), *claimed_view) != group_labels.end())
    return *claimed_view;
  return base::make_error("the window that sent the call is not known");
}

bool is_valid_window_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabelBytes) return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

base::Result<PageWindowRequest> read_page_window_request(const std::string& label,
                                                         const nlohmann::json& options,
                                                         bool local_caller,
                                                         std::pair<double, double> display) {
  if (label.size() > kMaxLabelBytes)
    return base::make_error("a window label may be at most " + std::to_string(kMaxLabelBytes) +
                            " bytes long");
  if (!is_valid_window_label(label))
    return base::make_error("window labels may hold only letters, digits, `-`, `/`, `:` and `_`");
  if (!options.is_object()) return base::make_error("the window options are not an object");
  for (auto& [key, value] : options.items()) {
    if (std::find(kAcceptedOptions.begin(), kAcceptedOptions.end(), key) == kAcceptedOptions.end())
      return option_error(key, "not accepted for a window that a page asks for");
  }

  PageWindowRequest request;
  request.label = label;
  auto value_of = [&](const char* key) -> const nlohmann::json& {
    static const nlohmann::json kNull;
    auto it = options.find(key);
    return it == options.end() ? kNull : *it;
  };

  // Without an address the window opens the program's start page, which only its own
  // pages may ask for.
  auto url = window_address(
      value_of("url").is_null() ? nlohmann::json("index.html") : value_of("url"), local_caller);
  if (!url) return url.error();
  request.url = std::move(url.value());

  if (const auto& title = value_of("title"); !title.is_null()) {
    if (!title.is_string()) return option_error("title", "expected a text");
    if (auto fits = check_window_title(title.get_ref<const std::string&>()); !fits)
      return option_error("title", fits.message());
    request.title = title.get<std::string>();
  }
  auto width = window_size(value_of("width"), "width", 800, display.first);
  if (!width) return width.error();
  request.width = width.value();
  auto height = window_size(value_of("height"), "height", 600, display.second);
  if (!height) return height.error();
  request.height = height.value();

  if (const auto& theme = value_of("theme"); !theme.is_null()) {
    if (!theme.is_string()) return option_error("theme", "expected a text");
    request.theme = is_dark_theme(theme.get<std::string>()) ? PageWindowRequest::Theme::dark
                                                            : PageWindowRequest::Theme::light;
  }
  struct Flag {
    const char* key;
    bool* target;
  };
  for (Flag f : {Flag{"center", &request.center}, Flag{"resizable", &request.resizable},
                 Flag{"visible", &request.visible}}) {
    const auto& value = value_of(f.key);
    if (value.is_null()) continue;
    auto read = flag(value, f.key);
    if (!read) return read.error();
    *f.target = read.value();
  }
  if (const auto& parent = value_of("parent"); !parent.is_null()) {
    if (!parent.is_string()) return option_error("parent", "expected a window label");
    request.parent = parent.get<std::string>();
  }
  return request;
}

}  // namespace shell::channel
