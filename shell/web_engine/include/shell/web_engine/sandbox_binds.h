// What the web engine binds of the user's into the sandbox of its web processes: the paths,
// in the engine's order, that decide whether bubblewrap can start the sandbox for this user,
// found out beforehand because the engine ends the program when the sandbox fails to start.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace shell::web_engine {

// The user's folders and display as the engine reads them; empty where unset.
struct SandboxUser {
  std::string home, config, cache, data, runtime;
  std::string xauthority;  // $XAUTHORITY
  std::string display;     // $DISPLAY
};

// This process's user, from GLib and the environment.
SandboxUser this_users_sandbox();

// bubblewrap's arguments that bind what the engine binds for `user` into a sandbox of the
// shape the engine makes (a root of its own, the user's runtime folder made in it).
std::vector<std::string> sandbox_bind_arguments(const SandboxUser& user);

// Whether bubblewrap can bind `path`, which the engine binds only when it is there: bubblewrap
// skips a path that names nothing and refuses one that does not resolve for another reason (a
// regular file where a folder is on the way).
base::Result<void> check_bindable(const std::string& path);

}  // namespace shell::web_engine
