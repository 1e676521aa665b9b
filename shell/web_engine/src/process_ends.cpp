// When a window loads its page again after its web process ended, and the memory bounds of
// web processes for this machine.
#include "shell/web_engine/process_ends.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <vector>

namespace shell::web_engine {

ProcessEndAction ProcessEnds::on_end(ProcessEndReason reason, Clock::time_point now) {
  switch (reason) {
    case ProcessEndReason::ended_at_exit:
      return ProcessEndAction::nothing;
    case ProcessEndReason::ended_to_reload:
      return ProcessEndAction::reload;
    case ProcessEndReason::crashed:
    case ProcessEndReason::exceeded_memory_limit:
      break;
  }
  while (!recent_.empty() && now - recent_.front() >= kRepeatWindow) recent_.pop_front();
  const bool quick = !recent_.empty() && now - recent_.back() < kQuickRepeat;
  recent_.push_back(now);
  if (quick || int(recent_.size()) >= kRepeatedEnds) return ProcessEndAction::show_failure_page;
  return ProcessEndAction::reload;
}

MemoryLimits web_process_memory_limits(std::uint64_t memory_bytes) {
  constexpr std::uint64_t kMinimumMib = 512, kCeilingMib = 3072;
  MemoryLimits limits;
  limits.limit_mib =
      std::clamp<std::uint64_t>(memory_bytes / 2 / (1024 * 1024), kMinimumMib, kCeilingMib);
  return limits;
}

std::uint64_t this_machines_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  std::uint64_t memory = pages > 0 && page_size > 0 ? std::uint64_t(pages) * page_size : 0;
  // The bound of the process's control group and of each group above it, as /proc/self/cgroup
  // names the group: "0::/path" for cgroup v2 ("max" where there is no bound), "N:memory:/path"
  // for v1 (a huge number then).
  struct Group {
    std::string file_of_root, path;
  };
  std::vector<Group> groups;
  std::ifstream listed("/proc/self/cgroup");
  for (std::string line; std::getline(listed, line);) {
    if (line.rfind("0::", 0) == 0) groups.push_back({"/sys/fs/cgroup/memory.max", line.substr(3)});
    if (auto at = line.find(":memory:"); at != std::string::npos)
      groups.push_back({"/sys/fs/cgroup/memory/memory.limit_in_bytes", line.substr(at + 8)});
  }
  for (Group& group : groups) {
    const size_t name_at = group.file_of_root.rfind('/');
    std::string path = group.path == "/" ? "" : group.path;
    for (;;) {
      std::ifstream bound(group.file_of_root.substr(0, name_at) + path +
                          group.file_of_root.substr(name_at));
      std::string text;
      std::uint64_t value = 0;
      if (bound >> text &&
          std::from_chars(text.data(), text.data() + text.size(), value).ptr ==
              text.data() + text.size() &&
          value > 0 && (memory == 0 || value < memory))
        memory = value;
      if (path.empty()) break;
      const size_t up = path.rfind('/');
      path.erase(up == std::string::npos ? 0 : up);
    }
  }
  return memory;
}

}  // namespace shell::web_engine
