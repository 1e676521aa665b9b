// Installing a verified update: package kinds, the work folder, ZIP extraction, the
// installer's arguments and the start of the installer.
#include "shell/facilities/updater/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "open_file.h"

namespace shell::updater {
namespace {

namespace fs = std::filesystem;

bool starts_with_bytes(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

std::string archive_message(archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return text != nullptr ? std::string(text) : std::string(fallback);
}

// A path from an archive is safe when it is relative and no step climbs out of its folder.
bool is_contained_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::vector<std::string> split_steps(std::string_view path) {
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    steps.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return steps;
}

std::string join_steps(const std::vector<std::string>& steps) {
  std::string path;
  for (const auto& step : steps) {
    if (!path.empty()) path += '/';
    path += step;
  }
  return path;
}

// The archive's symbolic links: entry path (without a trailing slash) to target.
using LinkMap = std::map<std::string, std::string>;

// Whether `path`, relative to the work folder, stays inside it once every step that names
// one of the archive's links is followed, as the system will follow them after extraction.
// A link may lead through others (`q -> .` then `p -> q/..`), so a target is never judged
// as text alone; links that lead round in circles are refused as well.
bool stays_inside(const LinkMap& links, std::string_view path) {
  constexpr int kMaxLinksFollowed = 40;  // the system's own bound on a path's links
  std::vector<std::string> at;
  std::vector<std::string> todo = split_steps(path);
  std::reverse(todo.begin(), todo.end());  // the next step at the back
  int followed = 0;
  while (!todo.empty()) {
    std::string step = std::move(todo.back());
    todo.pop_back();
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(std::move(step));
    auto link = links.find(join_steps(at));
    if (link == links.end()) continue;
    if (++followed > kMaxLinksFollowed) return false;
    at.pop_back();
    const std::string& target = link->second;
    if (target.empty() || target.front() == '/') return false;
    auto steps = split_steps(target);
    todo.insert(todo.end(), steps.rbegin(), steps.rend());
  }
  return true;
}

std::string parent_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

base::Error too_large(const ExtractionLimits& limits) {
  return base::Error{"the archive expands to more than " + std::to_string(limits.max_bytes) +
                     " bytes, more than an update package may hold"};
}

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Where an archive is read from: its bytes in memory, or an open file read from its start.
struct ZipSource {
  std::span<const uint8_t> bytes;
  int fd = -1;
};

base::Result<ArchiveReader> open_zip(const ZipSource& source) {
  ArchiveReader reader(archive_read_new(), &archive_read_free);
  if (!reader) return base::Error{"the archive reader cannot be created"};
  archive_read_support_format_zip(reader.get());
  int opened;
  if (source.fd >= 0) {
    if (::lseek(source.fd, 0, SEEK_SET) != 0) {
      return base::Error{system_error("the archive cannot be read", errno)};
    }
    opened = archive_read_open_fd(reader.get(), source.fd, 64 << 10);
  } else {
    opened = archive_read_open_memory(reader.get(), source.bytes.data(), source.bytes.size());
  }
  if (opened != ARCHIVE_OK) {
    return base::Error{archive_message(reader.get(), "the archive cannot be read")};
  }
  return reader;
}

// Checks every entry before anything is written, so that a refused archive writes nothing:
// names, links judged by where they lead through the archive's other links, kinds, and the
// sizes the archive declares.
base::Result<void> check_entries(const ZipSource& source, const ExtractionLimits& limits) {
  auto reader = open_zip(source);
  if (!reader) return reader.error();
  struct Checked {
    std::string path;
    std::optional<std::string> hardlink;
    std::optional<std::string> symlink;
  };
  std::vector<Checked> entries;
  LinkMap links;
  uint64_t declared = 0;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader->get(), &entry)) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    std::string path = name != nullptr ? name : "";
    if (!is_contained_path(path)) {
      return base::Error{"archive entry `" + path + "` would land outside the work folder"};
    }
    if (entries.size() >= limits.max_entries) {
      return base::Error{"the archive holds more than " + std::to_string(limits.max_entries) +
                         " entries"};
    }
    Checked checked{path, std::nullopt, std::nullopt};
    const char* hardlink = archive_entry_hardlink(entry);
    if (hardlink != nullptr && !is_contained_path(hardlink)) {
      return base::Error{"archive entry `" + path + "` links outside the work folder"};
    }
    if (hardlink != nullptr) checked.hardlink = hardlink;
    mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || *target == '\0' || *target == '/') {
        return base::Error{"archive entry `" + path + "` links outside the work folder"};
      }
      checked.symlink = target;
      links.emplace(without_trailing_slashes(path), target);
    } else if (type != AE_IFREG && type != AE_IFDIR && hardlink == nullptr) {
      return base::Error{"archive entry `" + path + "` is neither a file nor a folder"};
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      declared += static_cast<uint64_t>(archive_entry_size(entry));
      if (declared > limits.max_bytes) return too_large(limits);
    }
    entries.push_back(std::move(checked));
  }
  if (status != ARCHIVE_EOF) {
    return base::Error{archive_message(reader->get(), "the archive cannot be read")};
  }
  // Now that every link is known, each place an entry reaches is judged through all of them:
  // a link's target from the link's own folder, a hard link's target and the entry's own path
  // from the work folder.
  for (const auto& checked : entries) {
    bool inside = stays_inside(links, parent_of(checked.path));
    if (checked.symlink)
      inside = inside && stays_inside(links, parent_of(checked.path) + *checked.symlink);
    if (checked.hardlink) inside = inside && stays_inside(links, *checked.hardlink);
    if (!inside) {
      return base::Error{"archive entry `" + checked.path + "` links outside the work folder"};
    }
  }
  return base::ok();
}

}  // namespace

base::Result<PackageKind> package_kind(std::span<const uint8_t> bytes) {
  if (starts_with_bytes(bytes, {'P', 'K', 0x03, 0x04}) ||
      starts_with_bytes(bytes, {'P', 'K', 0x05, 0x06}) ||
      starts_with_bytes(bytes, {'P', 'K', 0x07, 0x08}) ||
      starts_with_bytes(bytes, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) {
    return PackageKind::zip;
  }
  if (starts_with_bytes(bytes, {'M', 'Z'})) return PackageKind::executable;
  if (starts_with_bytes(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
    return PackageKind::msi;
  }
  return base::Error{"invalid updater binary format"};
}

std::string quote_windows_argument(std::string_view arg) {
  bool enclose = arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (enclose) out += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  if (enclose) {
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string escape_msi_launch_argument(std::string_view arg) {
  if (arg.empty()) return "\"\"\"\"";
  if (arg.find_first_of(" \"") == std::string_view::npos) return std::string(arg);
  std::string escaped;
  for (char c : arg) {
    if (c == '"') {
      escaped += "\"\"\"\"";
    } else {
      escaped += c;
    }
  }
  size_t equals = escaped.find('=');
  if (escaped.front() == '-' && equals != std::string::npos) {
    return escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + escaped + "\"\"";
}

std::vector<std::string> executable_installer_args(InstallMode mode,
                                                   const std::vector<std::string>& startup_args,
                                                   const std::vector<std::string>& installer_args,
                                                   bool quote_startup_args) {
  std::vector<std::string> args;
  switch (mode) {
    case InstallMode::basicUi:
      break;
    case InstallMode::quiet:
      args = {"/S", "/R"};
      break;
    case InstallMode::passive:
      args = {"/P", "/R"};
      break;
  }
  args.push_back("/UPDATE");
  args.push_back("/ARGS");
  for (const auto& arg : startup_args) {
    args.push_back(quote_startup_args ? quote_windows_argument(arg) : arg);
  }
  args.insert(args.end(), installer_args.begin(), installer_args.end());
  return args;
}

std::vector<std::string> msi_installer_args(const std::string& package_path, InstallMode mode,
                                            const std::vector<std::string>& startup_args,
                                            const std::vector<std::string>& installer_args,
                                            bool quote_path) {
  std::vector<std::string> args{"/i", quote_path ? "\"" + package_path + "\"" : package_path};
  switch (mode) {
    case InstallMode::basicUi:
      args.push_back("/qb+");
      break;
    case InstallMode::quiet:
      args.push_back("/quiet");
      break;
    case InstallMode::passive:
      args.push_back("/passive");
      break;
  }
  args.push_back("/promptrestart");
  args.insert(args.end(), installer_args.begin(), installer_args.end());
  args.push_back("AUTOLAUNCHAPP=True");
  std::string launch;
  for (const auto& arg : startup_args) {
    if (!launch.empty()) launch += ' ';
    launch += escape_msi_launch_argument(arg);
  }
  args.push_back("LAUNCHAPPARGS=\"" + launch + "\"");
  return args;
}

std::string join_parameters(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

std::string windows_msiexec_program(const std::optional<std::string>& systemroot) {
  if (!systemroot) return "msiexec.exe";
  return *systemroot + "\\System32\\msiexec.exe";
}

std::string work_folder_prefix(const UpdateInfo& update) {
  return update.product_name + "-" + update.version + "-updater-";
}

std::string installer_file_name(const UpdateInfo& update, PackageKind kind) {
  return update.product_name + "-" + update.version + "-installer" +
         (kind == PackageKind::msi ? ".msi" : ".exe");
}

ExtractionLimits ExtractionLimits::for_package(uint64_t package_bytes) {
  ExtractionLimits limits;
  uint64_t by_ratio = package_bytes > limits.max_bytes / kMaxExpansion
                          ? limits.max_bytes
                          : package_bytes * kMaxExpansion;
  limits.max_bytes = std::min(limits.max_bytes, by_ratio);
  return limits;
}

namespace {

base::Result<void> extract(const ZipSource& source, const fs::path& folder,
                           const ExtractionLimits& limits) {
  auto checked = check_entries(source, limits);
  if (!checked) return checked;

  auto reader = open_zip(source);
  if (!reader) return reader.error();
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(),
                                                                 &archive_write_free);
  if (!writer) return base::Error{"the archive writer cannot be created"};
  // The names were checked above; these flags guard the same ground on disk, and existing
  // files are never replaced.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  uint64_t written = 0;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader->get(), &entry)) == ARCHIVE_OK) {
    std::string target = (folder / archive_entry_pathname(entry)).string();
    archive_entry_copy_pathname(entry, target.c_str());
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      std::string link_target = (folder / hardlink).string();
      archive_entry_copy_hardlink(entry, link_target.c_str());
    }
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return base::Error{archive_message(writer.get(), "an archive entry cannot be written")};
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int data_status;
    while ((data_status = archive_read_data_block(reader->get(), &block, &size, &offset)) ==
           ARCHIVE_OK) {
      // What the archive declared may be wrong: what is written is counted as well.
      written += size;
      if (written > limits.max_bytes) return too_large(limits);
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        return base::Error{archive_message(writer.get(), "an archive entry cannot be written")};
      }
    }
    if (data_status != ARCHIVE_EOF) {
      return base::Error{archive_message(reader->get(), "an archive entry cannot be read")};
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return base::Error{archive_message(writer.get(), "an archive entry cannot be written")};
    }
  }
  if (status != ARCHIVE_EOF) {
    return base::Error{archive_message(reader->get(), "the archive cannot be read")};
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return base::Error{archive_message(writer.get(), "the archive cannot be written")};
  }
  return base::ok();
}

// The first bytes of a file, as many as there are up to `count`.
base::Result<std::vector<uint8_t>> first_bytes(const fs::path& path, size_t count) {
  OpenFile file(path);
  if (file.fd < 0) return base::Error{system_error("cannot read " + path.string(), errno)};
  std::vector<uint8_t> bytes(count);
  ssize_t n = ::pread(file.fd, bytes.data(), count, 0);
  if (n < 0) return base::Error{system_error("cannot read " + path.string(), errno)};
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

}  // namespace

base::Result<void> extract_zip(std::span<const uint8_t> bytes, const fs::path& folder,
                               std::optional<ExtractionLimits> limits) {
  return extract(ZipSource{bytes}, folder,
                 limits ? *limits : ExtractionLimits::for_package(bytes.size()));
}

base::Result<void> extract_zip_file(const fs::path& archive, const fs::path& folder) {
  OpenFile file(archive);
  if (file.fd < 0) return base::Error{system_error("cannot read " + archive.string(), errno)};
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || ::unlink(archive.c_str()) != 0) {
    return base::Error{system_error("cannot read " + archive.string(), errno)};
  }
  return extract(ZipSource{{}, file.fd}, folder,
                 ExtractionLimits::for_package(static_cast<uint64_t>(info.st_size)));
}

base::Result<std::pair<fs::path, PackageKind>> find_installer(const fs::path& folder) {
  std::error_code error;
  std::vector<std::pair<std::string, PackageKind>> found;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Only regular files count: a link is not followed to whatever it names.
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    std::string extension = it->path().extension().string();
    if (extension == ".exe")
      found.emplace_back(it->path().filename().string(), PackageKind::executable);
    if (extension == ".msi") found.emplace_back(it->path().filename().string(), PackageKind::msi);
  }
  if (error) return base::Error{"cannot list " + folder.string() + ": " + error.message()};
  if (found.empty()) return base::Error{"binary for the current target not found in the archive"};
  // Byte order of the names, so that the choice does not depend on the file system.
  std::sort(found.begin(), found.end());
  return std::pair{folder / found.front().first, found.front().second};
}

ProcessCommand installer_command(const UpdateInfo& update, PackageKind kind,
                                 const fs::path& installer) {
  if (kind == PackageKind::msi) {
#ifdef _WIN32
    const char* root = std::getenv("SYSTEMROOT");
    std::string program =
        windows_msiexec_program(root ? std::optional<std::string>(root) : std::nullopt);
#else
    // Here msiexec is whatever the search path offers (none on a plain system).
    std::string program = "msiexec";
#endif
    return {program,
            msi_installer_args(installer.string(), update.install_mode, update.startup_args,
                               update.installer_args, /*quote_path=*/false)};
  }
  return {installer.string(),
          executable_installer_args(update.install_mode, update.startup_args, update.installer_args,
                                    /*quote_startup_args=*/false)};
}

base::Result<void> install_update(const UpdateInfo& update, PackageFile package,
                                  const InstallHooks& hooks) {
  // Whatever fails from here on, `package` takes its work folder with it, and all that was
  // written or extracted there: a failed attempt leaves the disk as it found it.
  auto head = first_bytes(package.path(), 8);
  if (!head) return head.error();
  auto kind = package_kind(*head);
  if (!kind) return kind.error();

  fs::path installer;
  PackageKind installer_kind = *kind;
  if (*kind == PackageKind::zip) {
    auto extracted = extract_zip_file(package.path(), package.folder());
    if (!extracted) return extracted;
    auto found = find_installer(package.folder());
    if (!found) return found.error();
    installer = found->first;
    installer_kind = found->second;
  } else {
    auto renamed = package.rename_to(installer_file_name(update, *kind));
    if (!renamed) return renamed;
    installer = package.path();
  }

  if (installer_kind == PackageKind::executable && ::chmod(installer.c_str(), S_IRWXU) != 0) {
    return base::Error{system_error("cannot make " + installer.string() + " executable", errno)};
  }

  // The installer is started before the clean-up: a start that fails leaves the program as
  // it was, running, instead of cleaned up and exiting as if the update had begun.
  ProcessCommand command = installer_command(update, installer_kind, installer);
  if (!hooks.start_installer)
    return base::Error{"cannot start " + command.program + ": no program starter was given"};
  auto started = hooks.start_installer(command);
  if (!started) return started;
  // The installer runs from the work folder: it stays.
  package.keep();
  if (hooks.clean_up_before_exit) hooks.clean_up_before_exit();
  if (hooks.exit_process) {
    hooks.exit_process(0);
  } else {
    std::exit(0);
  }
  return base::ok();
}

}  // namespace shell::updater
