// A downloaded update package on disk: a private work folder in the temporary folder and the
// file the download writes in it, gone with everything in the folder unless an installer was
// started from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::updater {

class PackageFile {
 public:
  // Makes a new work folder `<prefix>XXXXXX` (random characters, mode 0700, made so that no
  // other can hold the name) in `temp_dir`, or in the system's temporary folder when it is
  // empty, and in it the file `name`, created exclusively with mode 0600 and open for writing.
  static base::Result<PackageFile> create(const std::filesystem::path& temp_dir,
                                          const std::string& prefix, const std::string& name);

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  // Removes the work folder and all in it, unless kept.
  ~PackageFile();

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& path() const { return path_; }
  uint64_t size() const { return size_; }

  // Appends to the file; a failed write (a full disk) is an error that says so.
  base::Result<void> write(std::string_view bytes);
  // Ends the writing: the file is complete once this succeeds.
  base::Result<void> close();
  // The file has a new name in the folder, as the installer is named.
  base::Result<void> rename_to(const std::string& name);
  // The installer was started from the folder: it stays, with all in it.
  void keep() { kept_ = true; }

 private:
  PackageFile() = default;
  void remove();

  std::filesystem::path folder_;
  std::filesystem::path path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  bool kept_ = false;
};

}  // namespace shell::updater
