// The windows that pages ask for: their bounds, their options as read and checked, and the
// plan of a pop-up that the engine's window.open asks for.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "base/result.h"
#include "shell/config/window_settings.h"
#include "shell/window_spec.h"

namespace shell::channel {

// Bounds of what pages may make: windows open at once that pages asked for (their pop-ups
// included), and the length of a window's label and title.
inline constexpr std::size_t kMaxPageWindows = 64;
inline constexpr std::size_t kMaxLabelBytes = 256;
inline constexpr std::size_t kMaxTitleBytes = 4096;

// A window that a page asks for, after its options were read and checked.
struct PageWindowRequest {
  enum class Theme { dark, light };
  std::string label;
  std::string url;  // an absolute address
  std::optional<std::string> title;
  double width = config::kDefaultWindowWidth;
  double height = config::kDefaultWindowHeight;
  std::optional<Theme> theme;
  bool center = false;
  bool resizable = true;
  bool visible = true;
  std::optional<std::string> parent;
  // The web view that asked for a child window (one with a parent): the new window's page
  // shares that view's web process, as a browser keeps a pop-up with its opener. A window
  // without a parent gets a web process of its own.
  std::optional<std::string> opener_view;
};

// The checks of every new window, whoever asks for it: a label that windows may carry and
// that no open window has, and a parent that is open (`is_open` tells of a label).
base::Result<void> check_new_window(std::string_view label,
                                    const std::optional<std::string>& parent,
                                    const std::function<bool(std::string_view)>& is_open);
// Room for one more of the windows that pages ask for, with `page_windows` open.
base::Result<void> check_page_window_room(std::size_t page_windows);
base::Result<void> check_window_title(std::string_view title);

// A window that the engine's window.open asks for: its label and first title, or a refusal.
// Pop-ups show web pages, an empty page that their opener fills, or the program's own pages
// when one of them asks; the window name the page gave is the label when windows may carry
// it and none has it (never "_blank"), else the next "popup-N" not in use.
struct PopupPlan {
  std::string label;
  std::string title;
};
base::Result<PopupPlan> plan_popup(std::string_view address, std::string_view opener_address,
                                   std::string_view window_name, std::size_t page_windows,
                                   const std::function<bool(std::string_view)>& is_open,
                                   unsigned& popups_made);
// The first size of a pop-up: what its page asked for (none for a link with a target, which
// brings the engine's own default), else the default size; clamped to the display.
std::pair<double, double> popup_size(double asked_width, double asked_height, bool from_link,
                                     std::pair<double, double> display);

// Reads the options of "plugin:webview|create_webview_window" for `label` as window settings
// are read from text (a field given twice, or a value of the wrong kind, is an error; null
// stands for absent only where a field is optional): only url, title, width, height, theme,
// center, resizable, visible and parent are taken; the address must be http or https, or, for
// a local caller, one of the program's own pages; sizes are clamped to `display`.
base::Result<PageWindowRequest> read_page_window_request(const std::string& label,
                                                         const base::json::Value& options,
                                                         bool local_caller,
                                                         std::pair<double, double> display);

// What the backend makes for a checked request: the request's values, the default title
// when it names none, and every other field at its default.
WindowSpec window_spec_of(const PageWindowRequest& request);

// Labels that a window may carry: letters, digits, "-", "/", ":" and "_", at most
// kMaxLabelBytes of them.
bool is_valid_window_label(std::string_view label);

}  // namespace shell::channel
