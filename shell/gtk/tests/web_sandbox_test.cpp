// The sandbox probe against stand-ins for bubblewrap and the bus proxy: what makes it pass,
// and the reason it gives for each way the sandbox cannot start; and against the real
// bubblewrap with users whose folders the engine cannot bind.
#include "shell/gtk/web_sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace shell::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Folder {
 public:
  Folder() {
    std::string pattern = fs::temp_directory_path() / "web-sandbox-test.XXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // An executable shell script of that name.
  std::string script(const std::string& name, const std::string& body) const {
    std::string path = path_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

 private:
  fs::path path_;
};

TEST(WebSandboxProbe, PassesOnlyWhenBubblewrapRunsTheProxyAndNamesWhyNot) {
  Folder dir;
  const std::string proxy = dir.script("proxy", "exit 0");
  struct Case {
    const char* name;
    std::optional<std::string> bubblewrap;  // the stand-in's script; none: no such file
    bool proxy_present;
    std::string expected;  // empty: the probe passes
  } cases[] = {
      {"runs", "exec \"$@\" >/dev/null 2>&1", true, ""},
      {"no bubblewrap", std::nullopt, true, "/bwrap cannot be run: No such file or directory"},
      {"no proxy", "exit 0", false, "/no-proxy cannot be run: No such file or directory"},
      {"no namespaces",
       "echo 'bwrap: No permissions to creating new namespace, likely because the kernel does "
       "not allow non-privileged user namespaces.' >&2; echo 'second line' >&2; exit 1",
       true,
       "bubblewrap cannot make the sandbox here: bwrap: No permissions to creating new "
       "namespace, likely because the kernel does not allow non-privileged user namespaces."},
      {"silent failure", "exit 3", true,
       "bubblewrap cannot make the sandbox here: it ended with status 3"},
      {"killed", "kill -9 $$", true,
       "bubblewrap cannot make the sandbox here: it ended on signal 9"},
      {"hangs", "exec sleep 60", true, "did not finish within 300 ms"},
  };
  for (const Case& c : cases) {
    SandboxHelpers helpers;
    // The stand-in is handed the proxy and its arguments last, after "--", as bubblewrap is.
    helpers.bubblewrap =
        c.bubblewrap ? dir.script(std::string("bwrap-") + std::to_string(&c - cases),
                                  "while [ \"$1\" != -- ]; do shift; done; shift\n" + *c.bubblewrap)
                     : (fs::path(proxy).parent_path() / "bwrap").string();
    helpers.dbus_proxy =
        c.proxy_present ? proxy : (fs::path(proxy).parent_path() / "no-proxy").string();
    helpers.bound = 300ms;
    auto probed = probe_web_sandbox(helpers);
    if (c.expected.empty()) {
      EXPECT_TRUE(probed.ok()) << c.name << ": " << probed.message();
      continue;
    }
    ASSERT_FALSE(probed.ok()) << c.name;
    EXPECT_NE(probed.message().find(c.expected), std::string::npos)
        << c.name << ": " << probed.message();
  }
}

TEST(WebSandboxProbe, RefusesAUserWhoseFoldersTheEngineCannotBind) {
  Folder dir;
  const std::string root = dir.path();
  for (const char* sub : {"home", "config", "cache", "data", "runtime"})
    fs::create_directories(root + "/" + sub);
  std::ofstream(root + "/file") << "x";
  const web_engine::SandboxUser user{root + "/home", root + "/config",  root + "/cache",
                                     root + "/data", root + "/runtime", "",
                                     ":99"};
  if (auto probed = probe_web_sandbox({}, user); !probed)
    GTEST_SKIP() << "bubblewrap cannot make a sandbox here: " << probed.message();

  struct Case {
    const char* name;
    std::function<void(web_engine::SandboxUser&)> change;
    std::string said;
  } cases[] = {
      {"home /dev/null", [](auto& u) { u.home = "/dev/null"; }, "/dev/null/"},
      {"cache a file", [&](auto& u) { u.cache = root + "/file"; }, root + "/file/fontconfig"},
      {"data a file", [&](auto& u) { u.data = root + "/file"; }, root + "/file/"},
      // The engine makes its bus sockets in the runtime folder, which a read-only bind of the
      // display's authority file over it leaves no room for.
      {"authority the runtime folder", [&](auto& u) { u.xauthority = u.runtime; }, "webkitgtk"},
  };
  for (const Case& c : cases) {
    web_engine::SandboxUser broken = user;
    c.change(broken);
    auto probed = probe_web_sandbox({}, broken);
    ASSERT_FALSE(probed.ok()) << c.name;
    EXPECT_NE(probed.message().find("bubblewrap cannot make the sandbox here: bwrap: "),
              std::string::npos)
        << c.name << ": " << probed.message();
    EXPECT_NE(probed.message().find(c.said), std::string::npos)
        << c.name << ": " << probed.message();
  }

  // What the engine binds only when it is there is refused where it cannot be resolved.
  EXPECT_TRUE(web_engine::check_bindable(root + "/data/app/mediakeys/v1").ok());
  EXPECT_EQ(web_engine::check_bindable(root + "/file/v1").message(),
            "bubblewrap cannot bind " + root + "/file/v1: Not a directory");
}

}  // namespace
}  // namespace shell::gtk
