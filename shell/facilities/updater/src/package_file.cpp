// The package file and its work folder: made private, written as the download arrives, and
// removed with all in it when an installation does not start.
#include "shell/facilities/updater/package_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace shell::updater {

namespace fs = std::filesystem;

namespace {

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

}  // namespace

base::Result<PackageFile> PackageFile::create(const fs::path& temp_dir, const std::string& prefix,
                                              const std::string& name) {
  std::error_code error;
  fs::path base = temp_dir.empty() ? fs::temp_directory_path(error) : temp_dir;
  if (error) return base::Error{"no temporary folder: " + error.message()};
  // mkdtemp makes the folder with mode 0700 and a name no other attempt holds.
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return base::Error{system_error("cannot create the work folder in " + base.string(), errno)};
  }
  PackageFile file;
  file.folder_ = pattern;
  file.path_ = file.folder_ / name;
  // Created exclusively and private: nothing else may have placed or may read the file.
  file.fd_ = ::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file.fd_ < 0) return base::Error{system_error("cannot create " + file.path_.string(), errno)};
  return file;
}

PackageFile::PackageFile(PackageFile&& other) noexcept { *this = std::move(other); }

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  if (this == &other) return *this;
  remove();
  folder_ = std::move(other.folder_);
  path_ = std::move(other.path_);
  fd_ = other.fd_;
  size_ = other.size_;
  kept_ = other.kept_;
  other.folder_.clear();
  other.fd_ = -1;
  return *this;
}

PackageFile::~PackageFile() { remove(); }

void PackageFile::remove() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (folder_.empty() || kept_) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  folder_.clear();
}

base::Result<void> PackageFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return base::Error{system_error("cannot write " + path_.string(), n < 0 ? errno : EIO)};
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    size_ += static_cast<uint64_t>(n);
  }
  return base::ok();
}

base::Result<void> PackageFile::close() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) {
    return base::Error{system_error("cannot write " + path_.string(), errno)};
  }
  return base::ok();
}

base::Result<void> PackageFile::rename_to(const std::string& name) {
  fs::path renamed = folder_ / name;
  if (::rename(path_.c_str(), renamed.c_str()) != 0) {
    return base::Error{system_error("cannot name the installer " + renamed.string(), errno)};
  }
  path_ = std::move(renamed);
  return base::ok();
}

}  // namespace shell::updater
