// Which web process a new window's pages run in.
#include "shell/web_engine/web_processes.h"

#include <gtest/gtest.h>

namespace shell::web_engine {
namespace {

TEST(WebProcesses, ThePortalKeepsItsOwnChildrenShareTheOpenersAndGamesShareOneThatAnswers) {
  const OpenView portal{"main", ProcessKind::own, true};
  const OpenView game{"game-a", ProcessKind::games, true};
  const OpenView hung_game{"game-h", ProcessKind::games, false};
  const OpenView child_of_game{"game-a-help", ProcessKind::games, true};
  // Openers and shared windows by name, none as null.
  struct Case {
    const char* name;
    const char* opener;
    bool page_made;
    std::vector<OpenView> open;
    const char* share_with;
    ProcessKind kind;
  } cases[] = {
      {"the portal", nullptr, false, {}, nullptr, ProcessKind::own},
      {"another configured window", nullptr, false, {portal, game}, nullptr, ProcessKind::own},
      {"the first game", nullptr, true, {portal}, nullptr, ProcessKind::games},
      {"a second game", nullptr, true, {portal, game}, "game-a", ProcessKind::games},
      {"a game beside a hung one", nullptr, true, {portal, hung_game}, nullptr, ProcessKind::games},
      {"a game past a hung one",
       nullptr,
       true,
       {hung_game, child_of_game},
       "game-a-help",
       ProcessKind::games},
      {"the portal's child", "main", true, {portal, game}, "main", ProcessKind::own},
      {"a game's child", "game-a", true, {portal, game}, "game-a", ProcessKind::games},
      // The opener's process is the child's even while it hangs: they were asked to share.
      {"a hung game's child", "game-h", true, {hung_game}, "game-h", ProcessKind::games},
      {"a child whose opener is gone",
       "popup-1",
       true,
       {portal, game},
       "game-a",
       ProcessKind::games},
  };
  auto named = [](const char* name) {
    return name ? std::optional<std::string>(name) : std::nullopt;
  };
  for (const auto& c : cases) {
    ProcessChoice chosen = choose_web_process({named(c.opener), c.page_made}, c.open);
    EXPECT_EQ(chosen.share_with, named(c.share_with)) << c.name;
    EXPECT_EQ(chosen.kind, c.kind) << c.name;
  }
}

}  // namespace
}  // namespace shell::web_engine
