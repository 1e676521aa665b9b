// Which view sent a call: the engine's page that the bridge named, never a text of the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace shell::channel {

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

}  // namespace shell::channel
