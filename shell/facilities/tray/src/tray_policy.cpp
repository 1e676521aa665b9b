// The tray's decisions: the icon's path, the buttons and the menu's openings.
#include "shell/facilities/tray/tray_policy.h"

namespace shell::tray {

TrayPath next_tray_path(TrayPath current, bool host_shows_item, bool x11) {
  if (host_shows_item || current == TrayPath::status_notifier) return TrayPath::status_notifier;
  return x11 ? TrayPath::xembed : TrayPath::none;
}

std::optional<TrayIconEvent::Button> tray_button_of(unsigned x_button) {
  switch (x_button) {
    case 1:
      return TrayIconEvent::Button::Left;
    case 2:
      return TrayIconEvent::Button::Middle;
    case 3:
      return TrayIconEvent::Button::Right;
    default:
      return std::nullopt;
  }
}

bool MenuOpenings::about_to_show() {
  announced_ = true;
  return true;
}

bool MenuOpenings::opened() {
  const bool fresh = !announced_;
  announced_ = false;
  return fresh;
}

void MenuOpenings::closed() { announced_ = false; }

}  // namespace shell::tray
