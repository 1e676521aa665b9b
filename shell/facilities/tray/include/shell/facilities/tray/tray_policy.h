// The tray's decisions, apart from any bus or toolkit: which kind of icon a desktop gets, which
// mouse buttons are the program's, and when a host's menu counts as a right press.
#pragma once

#include <optional>

#include "shell/tray.h"

namespace shell::tray {

// How the icon reaches the desktop: a StatusNotifierItem that a host shows, an XEmbed icon in an
// X11 tray, or not at all (yet).
enum class TrayPath { undecided, status_notifier, xembed, none };

// The path after a change of what the desktop offers. `host_shows_item` says whether a watcher
// took the item and reports a host that shows it; `x11` whether the display is an X11 one. Once a
// host has shown the item it stays the path: a panel that restarts takes the item again, and an
// XEmbed icon in the meantime would come back as a second icon.
TrayPath next_tray_path(TrayPath current, bool host_shows_item, bool x11);

// The Part's button for an X button number: 1, 2 and 3 only. The side buttons (8, 9) and any
// other button are none of the three, so they never count as the left one.
std::optional<TrayIconEvent::Button> tray_button_of(unsigned x_button);

// A host that draws the menu says so in one of two ways, or in both for one opening: it asks
// whether the menu needs an update (AboutToShow of the root) and it reports the root "opened".
// Each opening is one right press of the Part's notification area, reported once.
class MenuOpenings {
 public:
  // AboutToShow or AboutToShowGroup for the root: always a new opening.
  bool about_to_show();
  // The root's "opened" event: a new opening unless an AboutToShow already stood for it.
  bool opened();
  // The root's "closed" event.
  void closed();

 private:
  bool announced_ = false;
};

}  // namespace shell::tray
