// A file of the updater's own opened for reading, closed when the value goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace shell::updater {

struct OpenFile {
  // Opens `path` for reading; a link is not followed. fd is negative when it fails (errno).
  explicit OpenFile(const std::filesystem::path& path)
      : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

}  // namespace shell::updater
