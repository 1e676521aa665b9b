// Reading and splitting the process's command line, with plain reads: the program's front
// runs this before anything else is loaded.
#include "base/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace base {

std::vector<std::string> split_command_line(std::string_view raw) {
  std::vector<std::string> args;
  while (!raw.empty()) {
    std::size_t end = raw.find('\0');
    args.emplace_back(raw.substr(0, end));
    if (end == std::string_view::npos) break;
    raw.remove_prefix(end + 1);
  }
  return args;
}

std::vector<std::string> own_command_line() {
  UniqueFd fd(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  std::string raw;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
  }
  return split_command_line(raw);
}

}  // namespace base
