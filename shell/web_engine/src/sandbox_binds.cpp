// The user's paths that the web engine binds into its sandbox, as its bubblewrap launcher
// binds them on X11 (WebKitGTK 2.50), and bubblewrap's rule for a path bound only when there.
#include "shell/web_engine/sandbox_binds.h"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace shell::web_engine {

namespace {

std::string env(const char* name) {
  const char* value = g_getenv(name);
  return value ? value : "";
}

// The number of the X display ":N" (or ":N.S"), as the engine reads it; ":0" otherwise.
std::string display_number(const std::string& display) {
  if (display.size() < 2 || display[0] != ':' || !g_ascii_isdigit(display[1])) return "0";
  size_t end = 1;
  while (end < display.size() && g_ascii_isdigit(display[end])) ++end;
  return display.substr(1, end - 1);
}

}  // namespace

SandboxUser this_users_sandbox() {
  return {g_get_home_dir(),      g_get_user_config_dir(),  g_get_user_cache_dir(),
          g_get_user_data_dir(), g_get_user_runtime_dir(), env("XAUTHORITY"),
          env("DISPLAY")};
}

std::vector<std::string> sandbox_bind_arguments(const SandboxUser& u) {
  std::vector<std::string> args;
  auto bind = [&](const char* how, const std::string& path) {
    args.insert(args.end(), {how, path, path});
  };
  const char* ro = "--ro-bind-try";
  const char* rw = "--bind-try";
  // The runtime folder is made anew, and the engine puts its bus sockets into it.
  args.insert(args.end(), {"--dir", u.runtime});
  bind(rw, "/tmp/.X11-unix/X" + display_number(u.display));
  bind(ro, u.xauthority.empty() ? u.home + "/.Xauthority" : u.xauthority);
  args.insert(args.end(), {"--ro-bind", "/dev/null", u.runtime + "/webkitgtk/bus"});
  bind(rw, u.runtime + "/pulse");
  bind(ro, u.config + "/pulse");
  bind(ro, u.home + "/.pulse");
  bind(ro, u.home + "/.asoundrc");
  bind(rw, u.home + "/.sndio");
  bind(ro, u.config + "/fontconfig");
  bind(ro, u.home + "/.fontconfig");
  bind(rw, u.cache + "/fontconfig");
  bind(ro, u.home + "/.fonts.conf");
  bind(ro, u.config + "/.fonts.conf.d");
  bind(ro, u.data + "/fonts");
  bind(ro, u.home + "/.fonts");
  bind(rw, u.cache);
  args.insert(args.end(), {"--ro-bind", "/dev/null", u.runtime + "/webkitgtk/at-spi-bus"});
  bind(ro, u.config + "/gtk-3.0");
  bind(ro, u.data + "/themes");
  bind(ro, u.home + "/.themes");
  bind(ro, u.home + "/.icons");
  return args;
}

base::Result<void> check_bindable(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) || errno == ENOENT) return base::ok();
  const int error = errno;
  return base::make_error("bubblewrap cannot bind " + path + ": " + g_strerror(error));
}

}  // namespace shell::web_engine
