// The web engine's folders: the user's data and cache folders as GLib and the password
// database name them, and the application's folders below them made private.
#include "shell/web_engine/data_folders.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace shell::web_engine {

namespace {

bool absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string account_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return "";
  return found->pw_dir;
}

// `folder` when it is absolute, else the XDG default `below` the account's home.
base::Result<std::string> user_folder(const std::string& folder, const std::string& home,
                                      std::string_view below, std::string_view what) {
  if (absolute(folder)) return folder;
  if (absolute(home)) return home + "/" + std::string(below);
  return base::make_error("there is no " + std::string(what) +
                          " folder: neither the environment nor the password database names an "
                          "absolute home folder");
}

}  // namespace

UserFolders this_users_folders() {
  return {g_get_user_data_dir(), g_get_user_cache_dir(), account_home()};
}

base::Result<EngineFolders> engine_folders(std::string_view id, const UserFolders& user) {
  auto data = user_folder(user.data_home, user.account_home, ".local/share", "user data");
  if (!data) return data.error();
  auto cache = user_folder(user.cache_home, user.account_home, ".cache", "user cache");
  if (!cache) return cache.error();
  return EngineFolders{*data + "/" + std::string(id), *cache + "/" + std::string(id)};
}

base::Result<void> make_private_folder(const std::string& path) {
  auto unusable = [&](const std::string& why) {
    return base::make_error("the folder " + path + " cannot hold the web engine's data: " + why);
  };
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return unusable(g_strerror(errno));
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return unusable(g_strerror(errno));
  if (!S_ISDIR(info.st_mode)) return unusable("it is not a folder");
  // A folder that an earlier version made readable by everyone holds the cookies now.
  if ((info.st_mode & 077) != 0 && info.st_uid == getuid() && chmod(path.c_str(), 0700) != 0)
    return unusable(g_strerror(errno));
  if (access(path.c_str(), W_OK | X_OK) != 0) return unusable(g_strerror(errno));
  return base::ok();
}

}  // namespace shell::web_engine
