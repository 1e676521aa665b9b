// Where the web engine keeps the program's web data (cookies, storage) and its cache: folders
// of the user's own, private to the user, found the way GLib finds the user's folders.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::web_engine {

// The user's folders as the system names them; empty where it names none.
struct UserFolders {
  std::string data_home;     // GLib's user data folder ($XDG_DATA_HOME, else from the home)
  std::string cache_home;    // GLib's user cache folder ($XDG_CACHE_HOME, else from the home)
  std::string account_home;  // the home folder that the password database gives the user
};

// This process's user's folders.
UserFolders this_users_folders();

struct EngineFolders {
  std::string data;
  std::string cache;
};

// The engine's folders for the application `id`: below the user's data and cache folders. A
// folder that is not an absolute path (GLib makes ".local/share" of an empty HOME, and the
// XDG rules ignore relative values) gives way to the XDG default below the account's home.
base::Result<EngineFolders> engine_folders(std::string_view id, const UserFolders& user);

// Makes `path`, with any parent that is missing, a folder that only the user may enter (0700),
// or says why it cannot hold the engine's data. The folder itself, the application's own, is
// made private also when it exists; parents that exist are left as they are.
base::Result<void> make_private_folder(const std::string& path);

}  // namespace shell::web_engine
