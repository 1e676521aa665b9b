// Holds of shortcut keys: the first press counts, and the release that ends it.
#include "shell/facilities/shortcuts/press_filter.h"

#include <algorithm>

namespace shell::shortcuts {

bool PressFilter::press(const HotKey& key) {
  if (std::find(held_.begin(), held_.end(), key) != held_.end()) return false;
  held_.push_back(key);
  return true;
}

std::optional<HotKey> PressFilter::release(uint8_t key) {
  auto it =
      std::find_if(held_.begin(), held_.end(), [key](const HotKey& h) { return h.key == key; });
  if (it == held_.end()) return std::nullopt;
  HotKey released = *it;
  held_.erase(it);
  return released;
}

std::vector<HotKey> PressFilter::release_all() { return std::exchange(held_, {}); }

}  // namespace shell::shortcuts
