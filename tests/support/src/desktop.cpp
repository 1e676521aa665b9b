// What tests of the running program need of the desktop.
#include "tests/support/desktop.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/wait.h"

namespace test_support {

std::map<std::string, std::string> program_env(const TempDir& dir) {
  namespace fs = std::filesystem;
  const std::string root = dir.path().string();
  for (auto sub : {"/data", "/config", "/cache", "/runtime", "/tmp"})
    fs::create_directories(root + sub);
  fs::permissions(root + "/runtime", fs::perms::owner_all);
  return {{"HOME", root},
          {"XDG_DATA_HOME", root + "/data"},
          {"XDG_CONFIG_HOME", root + "/config"},
          {"XDG_CACHE_HOME", root + "/cache"},
          {"XDG_RUNTIME_DIR", root + "/runtime"},
          {"TMPDIR", root + "/tmp"}};
}

std::string run_output(std::vector<std::string> argv, std::chrono::milliseconds bound) {
  return run_to_end(std::move(argv), bound).output;
}

std::vector<std::string> windows_named(const std::string& pattern, bool visible_only) {
  std::vector<std::string> argv = {"xdotool", "search"};
  if (visible_only) argv.push_back("--onlyvisible");
  argv.insert(argv.end(), {"--name", pattern});
  // A window that vanishes while xdotool walks the tree makes that search fail with an X
  // error and a partial list; such a search tells nothing, so it is made again.
  std::string out;
  for (int attempt = 0; attempt < 10; ++attempt) {
    out = run_output(argv);
    if (out.find("X Error") == std::string::npos && out.find("BadWindow") == std::string::npos)
      break;
  }
  std::vector<std::string> ids;
  std::istringstream lines(out);
  // Only ids: xdotool may also print a warning about a window that vanished meanwhile.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) ids.push_back(line);
  return ids;
}

std::string window_named(const std::string& pattern, bool visible_only) {
  auto ids = windows_named(pattern, visible_only);
  return ids.empty() ? "" : ids.front();
}

std::string wait_for_window(const std::string& pattern, std::chrono::milliseconds bound) {
  std::string id;
  eventually([&] { return !(id = window_named(pattern)).empty(); }, bound);
  return id;
}

std::string window_property(const std::string& window, const std::string& name) {
  return run_output({"xprop", "-id", window, name});
}

std::optional<WindowGeometry> window_geometry(const std::string& window) {
  const std::string out = run_output({"xdotool", "getwindowgeometry", "--shell", window});
  WindowGeometry g;
  std::smatch m;
  auto field = [&](const char* key, int& value) {
    if (!std::regex_search(out, m, std::regex(std::string(key) + "=(-?[0-9]+)"))) return false;
    value = std::stoi(m[1]);
    return true;
  };
  if (!field("X", g.x) || !field("Y", g.y) || !field("WIDTH", g.width) ||
      !field("HEIGHT", g.height))
    return std::nullopt;
  return g;
}

bool minimized(const std::string& window) {
  return window_property(window, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

bool minimize(const std::string& window, std::chrono::milliseconds bound) {
  return eventually(
      [&] {
        run_output({"xdotool", "windowminimize", window});
        return eventually([&] { return minimized(window); }, std::chrono::seconds(5));
      },
      bound);
}

bool choose_tray_menu_item(const std::string& icon, int n, std::chrono::milliseconds bound) {
  // The icon's centre, once it has its real size: before that a click may miss it.
  int x = 0, y = 0;
  const bool placed = eventually(
      [&] {
        const std::string id = window_named("^" + icon + "$");
        if (id.empty()) return false;
        std::map<std::string, int> shell;
        std::istringstream lines(run_output({"xdotool", "getwindowgeometry", "--shell", id}));
        for (std::string line; std::getline(lines, line);)
          if (auto eq = line.find('='); eq != std::string::npos)
            shell[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        if (shell["WIDTH"] <= 1 || shell["HEIGHT"] <= 1) return false;
        x = shell["X"] + shell["WIDTH"] / 2;
        y = shell["Y"] + shell["HEIGHT"] / 2;
        return true;
      },
      bound);
  if (!placed) return false;
  run_output({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "3"});
  // The menu is a pop-up menu window at the top of the window tree.
  const bool opened = eventually(
      [] {
        std::istringstream ids(run_output(
            {"xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--classname", "velmora"}));
        for (std::string id; ids >> id;)
          if (window_property(id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_POPUP_MENU") !=
              std::string::npos)
            return true;
        return false;
      },
      bound);
  if (!opened) return false;
  std::vector<std::string> keys = {"xdotool", "key"};
  for (int i = 0; i < n; ++i) keys.push_back("Down");
  keys.push_back("Return");
  run_output(keys);
  run_output({"xdotool", "mousemove", "20", "500"});
  return true;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace test_support
