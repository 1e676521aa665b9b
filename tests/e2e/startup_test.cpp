// Start-up of the real program: the main window on the demo portal, with and without the
// web sandbox (also where the engine could not bind the user's folders into it), and a failed
// start.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
using test_support::Process;

// The value of a key of the built desktop entry.
std::string desktop_entry_value(const std::string& key) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VELMORA_DESKTOP_DIR) + "/applications")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// `text` with "{root}" standing for a test's private folder.
std::string at_root(std::string text, const std::string& root) {
  if (auto at = text.find("{root}"); at != std::string::npos) text.replace(at, 6, root);
  return text;
}

TEST(Startup, OpensMainOnTheDemoPortal) {
  test_support::TempDir dir;
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("portal on", kPatience)) << portal.output();
  Process client({VELMORA_BINARY}, test_support::program_env(dir));
  ASSERT_TRUE(portal.wait_for_output("GET /pc.php", kPatience)) << client.output();
  // The page-load hook titles the main window once the portal page starts loading.
  EXPECT_TRUE(test_support::eventually([] {
    return !test_support::windows_named("^Velmoravoru$").empty();
  })) << client.output();
  EXPECT_FALSE(client.wait_exit(0ms).has_value()) << client.output();
  // The desktop matches the window to the installed entry by its class.
  const std::string wm_class = desktop_entry_value("StartupWMClass");
  ASSERT_FALSE(wm_class.empty());
  EXPECT_NE(test_support::window_property(test_support::window_named("^Velmoravoru$"), "WM_CLASS")
                .find("\"" + wm_class + "\", \"" + wm_class + "\""),
            std::string::npos);
  // A machine that can start the sandbox runs the pages in it and has nothing to say of it.
  EXPECT_EQ(client.output().find("without their sandbox"), std::string::npos) << client.output();
}

TEST(Startup, WhereTheSandboxCannotStartThePagesRunWithoutItAndTheProgramSaysSoOnce) {
  // The helpers are replaced in a mount namespace of the program's own.
  if (test_support::run_to_end({"unshare", "-m", "true"}, kPatience).code != 0)
    GTEST_SKIP() << "no mount namespace can be made here to take the sandbox's helpers away";
  test_support::TempDir dir;
  const std::string failing = dir.path().string() + "/bwrap";
  std::ofstream(failing) << "#!/bin/sh\necho 'bwrap: Creating new namespace failed: "
                            "Operation not permitted' >&2\nexit 1\n";
  chmod(failing.c_str(), 0755);
  struct Case {
    std::string replaced, by, said;
  } cases[] = {
      {"/usr/bin/bwrap", "/dev/null", "/usr/bin/bwrap cannot be run: Permission denied"},
      {"/usr/bin/xdg-dbus-proxy", "/dev/null",
       "/usr/bin/xdg-dbus-proxy cannot be run: Permission denied"},
      {"/usr/bin/bwrap", failing,
       "bubblewrap cannot make the sandbox here: bwrap: Creating new namespace failed: "
       "Operation not permitted"},
  };
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("portal on", kPatience)) << portal.output();
  size_t loads = 0;
  for (const Case& c : cases) {
    test_support::TempDir home;
    Process client({"unshare", "-m", "--", "sh", "-c", "mount --bind \"$0\" \"$1\" && exec \"$2\"",
                    c.by, c.replaced, VELMORA_BINARY},
                   test_support::program_env(home));
    // The portal's page reports its load from a script: its web process runs.
    ASSERT_TRUE(test_support::eventually([&] {
      return test_support::count_of(portal.output(), "GET /loaded.txt") > loads;
    })) << c.replaced
        << ": " << client.output();
    loads = test_support::count_of(portal.output(), "GET /loaded.txt");
    EXPECT_NE(test_support::wait_for_window("^Velmoravoru$"), "") << c.replaced;
    EXPECT_FALSE(client.wait_exit(0ms).has_value()) << c.replaced << ": " << client.output();
    const std::string said = "The web pages run without their sandbox: " + c.said + "\n";
    EXPECT_EQ(test_support::count_of(client.output(), said), 1u) << client.output();
    client.kill(SIGTERM);
    ASSERT_TRUE(client.wait_exit(kPatience).has_value());
  }
}

TEST(Startup, WhereTheEngineCannotBindTheUsersFoldersThePagesRunWithoutTheSandbox) {
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001"});
  ASSERT_TRUE(portal.wait_for_output("portal on", test_support::kPatience)) << portal.output();
  // The display lets this user in without its authority file, which one case takes away.
  ASSERT_EQ(
      test_support::run_to_end({"xhost", "+si:localuser:" + std::string(g_get_user_name())}, 20s)
          .code,
      0);
  struct Case {
    const char* name;
    std::function<void(const std::string& root, std::map<std::string, std::string>&)> change;
    std::string said;
  } cases[] = {
      {"home /dev/null", [](auto&, auto& env) { env["HOME"] = "/dev/null"; },
       "bubblewrap cannot make the sandbox here: bwrap: Can't find source path "
       "/dev/null/.pulse: Not a directory"},
      {"media keys a file",
       [](const std::string& root, auto&) {
         std::filesystem::create_directories(root + "/data/cn.velmora.www");
         std::ofstream(root + "/data/cn.velmora.www/mediakeys") << "x";
       },
       "bubblewrap cannot bind {root}/data/cn.velmora.www/mediakeys/v1: Not a directory"},
      {"authority a folder", [](auto&, auto& env) { env["XAUTHORITY"] = env["XDG_RUNTIME_DIR"]; },
       "bubblewrap cannot make the sandbox here: bwrap: Can't mkdir parents for "
       "{root}/runtime/webkitgtk/bus: Read-only file system"},
  };
  size_t loads = 0;
  for (const Case& c : cases) {
    test_support::TempDir dir;
    const std::string root = dir.path().string();
    auto env = test_support::program_env(dir);
    c.change(root, env);
    Process client({VELMORA_BINARY}, env);
    ASSERT_TRUE(test_support::eventually(
        [&] { return test_support::count_of(portal.output(), "GET /loaded.txt") > loads; }, 90s))
        << c.name << ": " << client.output();
    loads = test_support::count_of(portal.output(), "GET /loaded.txt");
    EXPECT_NE(test_support::wait_for_window("^Velmoravoru$"), "") << c.name;
    EXPECT_FALSE(client.wait_exit(0ms).has_value()) << c.name << ": " << client.output();
    const std::string said =
        "The web pages run without their sandbox: " + at_root(c.said, root) + "\n";
    EXPECT_EQ(test_support::count_of(client.output(), said), 1u)
        << c.name << ": " << client.output();
    client.kill(SIGTERM);
    ASSERT_TRUE(client.wait_exit(test_support::kPatience).has_value());
  }
}

TEST(Startup, ADataFolderThatCannotBeOneEndsTheStartWith101AndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(const std::string& root, std::map<std::string, std::string>&)> change;
    std::string folder;
  } cases[] = {
      {"a regular file",
       [](const std::string& root, auto&) { std::ofstream(root + "/data/cn.velmora.www") << "x"; },
       "{root}/data/cn.velmora.www"},
      {"below a home of /dev/null",
       [](auto&, auto& env) {
         env["HOME"] = "/dev/null";
         env["XDG_DATA_HOME"] = "";
       },
       "/dev/null/.local/share/cn.velmora.www"},
  };
  for (const Case& c : cases) {
    test_support::TempDir dir;
    const std::string root = dir.path().string();
    auto env = test_support::program_env(dir);
    c.change(root, env);
    Process client({VELMORA_BINARY}, env);
    auto code = client.wait_exit(test_support::kPatience);
    ASSERT_TRUE(code.has_value()) << c.name;
    EXPECT_EQ(*code, 101) << c.name << ": " << client.output();
    EXPECT_NE(client.output().find("Failed to setup app: the web engine cannot start: the folder " +
                                   at_root(c.folder, root) +
                                   " cannot hold the web engine's data: Not a directory\n"),
              std::string::npos)
        << c.name << ": " << client.output();
    EXPECT_TRUE(test_support::windows_named("^Velmoravoru$").empty()) << c.name;
  }
}

TEST(Startup, AContextThatFailsToBuildEndsWith101AndNoWindow) {
  test_support::TempDir dir;
  Process client({VELMORA_FAILING_CONTEXT_BINARY}, test_support::program_env(dir));
  auto code = client.wait_exit(kPatience);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 101);
  auto out = client.output();
  const std::string message = "the generated application context failed to be created\n";
  auto first = out.find(message);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(message, first + 1), std::string::npos) << "written twice: " << out;
  EXPECT_NE(out.find("injected failure"), std::string::npos) << out;
  EXPECT_TRUE(test_support::windows_named("varuvider").empty());
}

}  // namespace
