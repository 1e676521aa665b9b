// What the channel needs of the backend beyond the window operations of the runtime.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "base/result.h"
#include "shell/channel/window_request.h"
#include "shell/dialog.h"

namespace shell::channel {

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

}  // namespace shell::channel
