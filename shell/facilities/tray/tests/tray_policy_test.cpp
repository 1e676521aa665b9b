// The tray's decisions: the icon's path on each desktop, the buttons, the menu's openings.
#include "shell/facilities/tray/tray_policy.h"

#include <gtest/gtest.h>

namespace shell::tray {
namespace {

TEST(TrayPath, FollowsWhatTheDesktopOffers) {
  using P = TrayPath;
  struct Case {
    P current;
    bool host_shows_item, x11;
    P next;
  };
  const Case cases[] = {
      // At start: a host's item wherever there is one, else XEmbed on X11 and nothing elsewhere.
      {P::undecided, true, true, P::status_notifier},
      {P::undecided, true, false, P::status_notifier},
      {P::undecided, false, true, P::xembed},
      {P::undecided, false, false, P::none},
      // A host that comes later takes the icon over from the XEmbed tray, or shows it at last.
      {P::xembed, true, true, P::status_notifier},
      {P::none, true, false, P::status_notifier},
      {P::xembed, false, true, P::xembed},
      {P::none, false, false, P::none},
      // A host that goes (a panel restarting) leaves the item waiting for it: no second icon.
      {P::status_notifier, false, true, P::status_notifier},
      {P::status_notifier, false, false, P::status_notifier},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_tray_path(c.current, c.host_shows_item, c.x11), c.next)
        << int(c.current) << " " << c.host_shows_item << " " << c.x11;
  }
}

TEST(TrayButton, OnlyTheFirstThreeButtonsAreTheParts) {
  using B = TrayIconEvent::Button;
  EXPECT_EQ(tray_button_of(1), B::Left);
  EXPECT_EQ(tray_button_of(2), B::Middle);
  EXPECT_EQ(tray_button_of(3), B::Right);
  // The side buttons, the wheel's buttons and anything else are not the left button.
  for (unsigned other : {0u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 255u, 4096u})
    EXPECT_EQ(tray_button_of(other), std::nullopt) << other;
}

TEST(MenuOpenings, EachOpeningIsOnePressWhicheverWayTheHostSaysIt) {
  struct Case {
    const char* host;
    std::string steps;  // a = AboutToShow, o = "opened", c = "closed"
    std::vector<bool> presses;
  };
  const Case cases[] = {
      {"AboutToShow, then opened (Plasma)", "aoaoc", {true, false, true, false}},
      {"AboutToShowGroup only (xfce4-panel)", "aaa", {true, true, true}},
      {"opened and closed only", "ococ", {true, true}},
      {"opened without closed", "oo", {true, true}},
      {"closed in between", "acao", {true, true, false}},
  };
  for (const Case& c : cases) {
    MenuOpenings openings;
    std::vector<bool> presses;
    for (char step : c.steps) {
      if (step == 'a') presses.push_back(openings.about_to_show());
      if (step == 'o') presses.push_back(openings.opened());
      if (step == 'c') openings.closed();
    }
    EXPECT_EQ(presses, c.presses) << c.host;
  }
}

}  // namespace
}  // namespace shell::tray
