// Files for tests: private temporary folders, and whole files read and written at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A private folder (mode 0700) under the system's temporary folder, removed with everything in
// it when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Replaces the file's content.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace test_support
