// The sandbox probe against stand-ins for bubblewrap and the bus proxy: what makes it pass,
// and the reason it gives for each way the sandbox cannot start.
#include "shell/gtk/web_sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace shell::gtk
