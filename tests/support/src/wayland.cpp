// The Wayland sessions of scripts/with-wayland.sh as tests see them.
#include "tests/support/wayland.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;

void walk_sway(const nlohmann::json& node, std::vector<WaylandWindow>& out) {
  if (node.value("type", "") == "con" || node.value("type", "") == "floating_con") {
    if (node.contains("pid") && !node["app_id"].is_null()) {
      WaylandWindow w;
      w.title = node["name"].is_string() ? node["name"].get<std::string>() : "";
      w.app_id = node["app_id"].get<std::string>();
      w.focused = node.value("focused", false);
      w.full_screen = node.value("fullscreen_mode", 0) != 0;
      out.push_back(w);
    }
  }
  for (const char* key : {"nodes", "floating_nodes"})
    if (node.contains(key))
      for (const auto& child : node[key]) walk_sway(child, out);
}

}  // namespace

std::string kwin_script(const std::string& javascript) {
  static std::atomic<int> counter{0};
  const std::string tag = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  const char* log_path = std::getenv("KWIN_LOG");
  if (!log_path) return "";
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("velmora-" + tag + ".js");
  // Each line the script prints carries the tag, so that it is found in KWin's log.
  std::string tagged;
  for (size_t at = 0, next; at < javascript.size(); at = next) {
    next = javascript.find("print(", at);
    if (next == std::string::npos) next = javascript.size();
    tagged += javascript.substr(at, next - at);
    if (next < javascript.size()) {
      tagged += "print(\"" + tag + "\", ";
      next += 6;
    }
  }
  write_file(script, tagged + "\nprint(\"" + tag + "-end\");\n");
  const size_t before = read_file(log_path).size();
  auto loaded = run_to_end(
      {"dbus-send", "--session", "--print-reply=literal", "--dest=org.kde.KWin", "/Scripting",
       "org.kde.kwin.Scripting.loadScript", "string:" + script.string(), "string:" + tag},
      20s);
  std::istringstream words(loaded.output);
  std::string type, id;
  words >> type >> id;
  // KWin 5.27 puts a loaded script at /<id>; later ones at /Scripting/Script<id>.
  for (const std::string& path : {"/" + id, "/Scripting/Script" + id})
    if (run_to_end({"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", path,
                    "org.kde.kwin.Script.run"},
                   20s)
            .code == 0)
      break;
  std::string printed;
  eventually(
      [&] {
        const std::string log = read_file(log_path);
        printed = log.size() > before ? log.substr(before) : "";
        return printed.find(tag + "-end") != std::string::npos;
      },
      20s);
  run_to_end({"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
              "org.kde.kwin.Scripting.unloadScript", "string:" + tag},
             20s);
  std::filesystem::remove(script);
  std::string out;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(tag + " ");
    if (at != std::string::npos) out += line.substr(at + tag.size() + 1) + "\n";
  }
  return out;
}

std::vector<WaylandWindow> wayland_windows() {
  std::vector<WaylandWindow> out;
  if (std::getenv("SWAYSOCK")) {
    auto tree = nlohmann::json::parse(run_to_end({"swaymsg", "-t", "get_tree"}, 20s).output,
                                      nullptr, false);
    if (!tree.is_discarded()) walk_sway(tree, out);
    return out;
  }
  std::istringstream lines(kwin_script(R"js(
var cs = workspace.clientList();
for (var i = 0; i < cs.length; ++i) {
  var c = cs[i];
  if (!c.normalWindow && !c.dialog) continue;
  print(JSON.stringify({title: c.caption, app_id: String(c.desktopFileName), focused: c.active,
                        full_screen: c.fullScreen, minimized: c.minimized}));
})js"));
  for (std::string line; std::getline(lines, line);) {
    auto w = nlohmann::json::parse(line, nullptr, false);
    if (w.is_discarded()) continue;
    out.push_back({w.value("title", ""), w.value("app_id", ""), w.value("focused", false),
                   w.value("full_screen", false), w.value("minimized", false)});
  }
  return out;
}

std::optional<WaylandWindow> wayland_window(const std::string& title) {
  for (WaylandWindow& w : wayland_windows())
    if (w.title == title) return w;
  return std::nullopt;
}

std::unique_ptr<Process> plug_in_keyboard() {
  ProcessOptions options;
  options.with_input = true;
  return std::make_unique<Process>(std::vector<std::string>{WL_INPUT_TOOL, "keyboard"}, options);
}

bool type_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> argv = {WL_INPUT_TOOL, "keys"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return run_to_end(argv, 60s).code == 0;
}

std::string activation_token() {
  auto done = run_to_end({WL_INPUT_TOOL, "token"}, 20s);
  std::string token = done.output.substr(0, done.output.find('\n'));
  return done.code == 0 ? token : "";
}

}  // namespace test_support
