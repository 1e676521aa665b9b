// What the running instance does when the program is started again.
#include "client/src/second_instance.h"

#include "client/src/main_window.h"

namespace client {

void on_second_instance(const shell::AppHandle& app, std::vector<std::string>, std::string) {
  auto main = shell::get_webview_window(app, kMainWindowLabel);
  if (!main) return;
  // Each step goes on whatever the one before answered.
  (void)shell::show_window(*main);
  (void)shell::unminimize_window(*main);
  (void)shell::set_window_focus(*main);
}

}  // namespace client
