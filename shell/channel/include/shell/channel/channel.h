// The page-to-native command channel, apart from the web engine: reading a page's message,
// asking the command gate, and routing each call to a facility command or the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/app.h"
#include "shell/command_gate.h"
#include "shell/config/window_settings.h"
#include "shell/dialog.h"
#include "shell/invoke.h"
#include "shell/own_origin.h"
#include "shell/window_spec.h"

namespace shell::channel {

using ::shell::is_own_page;
using ::shell::kAssetOrigin;
using ::shell::kAssetScheme;

// Whether a frame below the top one may show the document at `frame_url` in a view whose
// top document is at `top_url`: the program's own pages show in frames only inside its own
// pages, so that a remote page cannot dress them up as its own.
bool may_show_in_frame(std::string_view frame_url, std::string_view top_url);

// Bounds of one message: larger or deeper messages are answered with an error unread.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{4} * 1024 * 1024;
inline constexpr int kMaxNestingDepth = 64;

// Bounds of what pages may make: windows open at once that pages asked for (their pop-ups
// included), and the length of a window's label and title.
inline constexpr std::size_t kMaxPageWindows = 64;
inline constexpr std::size_t kMaxLabelBytes = 256;
inline constexpr std::size_t kMaxTitleBytes = 4096;

// One call as a page's bridge sends it. The caller's page, origin, address and frame position
// are those the bridge saw in the sending document; the window and web-view labels are the
// shell's, filled in by the engine glue from the page.
struct ChannelCall {
  std::string command;
  // The arguments as the commands read them: of repeated keys, the last.
  nlohmann::json args = nlohmann::json::object();
  // The arguments' text as the page wrote it, for the readers that refuse a key given twice;
  // empty when the call was not read from a message's text.
  std::string args_text;
  CallerInfo caller;
  // The engine's identifier of the page (web view) that the sending frame belongs to, as the
  // web-process extension told the bridge; absent when the extension is not loaded.
  std::optional<std::uint64_t> page_id;
};

// Reads the bridge's message text: the lines "<page>", "<top>" ("1" or "0"), "<origin>",
// "<address>" and "<arguments>" (a JSON object, or null for none), then the command to the
// end of the text. The page is the engine's number of the sending page, or empty. A lone
// surrogate escape in a text (which a page's strings may hold) reads as U+FFFD.
base::Result<ChannelCall> parse_channel_message(std::string_view text);

// Wraps `deliver` so that it is called exactly once: with the first answer, or, once every
// copy of the returned reply has been released unanswered, with an error that says so. The
// copies may be answered and released on any thread; `deliver` runs on the thread that
// answers or releases the last copy.
Invoke::Reply answer_once(Invoke::Reply deliver);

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

// What the channel needs of the backend beyond the window operations of the runtime.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Creates the window with its web view; the request has been checked already.
  virtual base::Result<void> create_page_window(const PageWindowRequest& request) = 0;
  // The usable size of the display, in logical pixels.
  virtual std::pair<double, double> display_size() = 0;
  // How many of the open windows pages asked for.
  virtual std::size_t page_window_count() = 0;
  // Shows a page's message dialog without waiting for it: `done` gets the answer later, on
  // the UI thread (false for a dialog that could not be shown or was closed unanswered).
  virtual void show_page_dialog(const MessageDialog& dialog, std::function<void(bool)> done) = 0;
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

// The view that sent a call, among the views that share the script manager that received it:
// the one whose page the bridge named (`page_of` gives a view's page), or, when the bridge
// named none (the engine did not load the extension), the manager's only view. Null when
// neither is found: a call is never given to a view that the engine did not name.
template <class PageOf>
const std::string* sender_of(const std::vector<std::string>& group_labels,
                             std::optional<std::uint64_t> page, PageOf&& page_of) {
  if (!page) return group_labels.size() == 1 ? &group_labels.front() : nullptr;
  for (const std::string& label : group_labels)
    if (page_of(label) == *page) return &label;
  return nullptr;
}
base::Error unknown_sender();

// Labels that a window may carry: letters, digits, "-", "/", ":" and "_", at most
// kMaxLabelBytes of them.
bool is_valid_window_label(std::string_view label);

// A gate for a build without permission data: no facility command is admitted, and every
// other command goes to the program's own handler.
class DenyAllGate : public CommandGate {
 public:
  GateDecision resolve(std::string_view command, const CallerInfo& caller) const override;
};

class CommandRegistry;  // shell/channel/command_registry.h

// Routes calls for one application: an admitted facility command to the one of its name in
// `commands`, which must outlive the router. `handle` runs on the UI thread; the reply is called
// exactly once, possibly after `handle` returned and possibly from another thread.
class Router {
 public:
  Router(AppHandle app, CommandHandler handler, std::shared_ptr<const CommandGate> gate,
         WindowHost& windows, const CommandRegistry& commands);

  void handle(ChannelCall call, Invoke::Reply reply);

 private:
  void run_facility_command(const ChannelCall& call, const GateDecision& decision,
                            const Invoke::Reply& reply);

  AppHandle app_;
  CommandHandler handler_;
  std::shared_ptr<const CommandGate> gate_;
  WindowHost& windows_;
  const CommandRegistry& commands_;
  // The windows whose pages have a dialog of their own open; shared with the dialogs' answers,
  // which may come after the router has gone.
  std::shared_ptr<std::set<std::string, std::less<>>> page_dialogs_;
};

}  // namespace shell::channel
