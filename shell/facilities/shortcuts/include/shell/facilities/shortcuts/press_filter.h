// One press and one release for each time a shortcut's key is held: sources that repeat the
// press while the key stays down (the portal, the toolkit's key events) pass through it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/shortcut.h"

namespace shell::shortcuts {

class PressFilter {
 public:
  // Whether this press begins a hold; a press of a shortcut already held is a repeat.
  bool press(const HotKey& key);
  // The held shortcut that a release of `key` ends, matched by the key alone: the modifiers
  // may be let go first. Nothing when no shortcut on that key is held.
  std::optional<HotKey> release(uint8_t key);
  // Ends every hold (the releases that will not come, as when the keyboard focus leaves).
  std::vector<HotKey> release_all();

 private:
  std::vector<HotKey> held_;
};

}  // namespace shell::shortcuts
