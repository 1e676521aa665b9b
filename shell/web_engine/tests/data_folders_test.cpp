// The engine's folders: which user folder each comes from, and what makes a folder unusable.
#include "shell/web_engine/data_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/files.h"

namespace shell::web_engine {
namespace {

namespace fs = std::filesystem;

TEST(EngineFolders, ComeFromTheUsersFoldersOrTheAccountsHome) {
  struct Case {
    UserFolders user;
    std::string data, cache;  // empty data: an error
  } cases[] = {
      {{"/x/data", "/x/cache", "/home/u"}, "/x/data/app", "/x/cache/app"},
      // GLib's folders for an empty HOME are relative: the account's home stands in.
      {{".local/share", ".cache", "/home/u"}, "/home/u/.local/share/app", "/home/u/.cache/app"},
      {{"", "/x/cache", "/home/u"}, "/home/u/.local/share/app", "/x/cache/app"},
      {{"/x/data", "rel", "/home/u"}, "/x/data/app", "/home/u/.cache/app"},
      {{".local/share", ".cache", ""}, "", ""},
      {{".local/share", ".cache", "relative"}, "", ""},
  };
  for (const Case& c : cases) {
    auto folders = engine_folders("app", c.user);
    const std::string name = c.user.data_home + " " + c.user.cache_home + " " + c.user.account_home;
    if (c.data.empty()) {
      EXPECT_FALSE(folders.ok()) << name;
      continue;
    }
    ASSERT_TRUE(folders.ok()) << name << ": " << folders.message();
    EXPECT_EQ(folders->data, c.data) << name;
    EXPECT_EQ(folders->cache, c.cache) << name;
  }
}

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

TEST(EngineFolders, AreMadePrivateAndRefusedWhereNoFolderCanBe) {
  test_support::TempDir dir;
  const fs::path& root = dir.path();

  // Missing parents are made private too.
  ASSERT_TRUE(make_private_folder((root / "a/b/app").string()).ok());
  EXPECT_EQ(mode_of(root / "a"), fs::perms::owner_all);
  EXPECT_EQ(mode_of(root / "a/b/app"), fs::perms::owner_all);

  // An application folder that others could read is closed; its parent stays as it is.
  fs::create_directories(root / "open/app");
  fs::permissions(root / "open", fs::perms(0755));
  fs::permissions(root / "open/app", fs::perms(0755));
  ASSERT_TRUE(make_private_folder((root / "open/app").string()).ok());
  EXPECT_EQ(mode_of(root / "open/app"), fs::perms::owner_all);
  EXPECT_EQ(mode_of(root / "open"), fs::perms(0755));

  test_support::write_file(root / "file", "x");
  for (const fs::path& path : {root / "file", root / "file/app"}) {
    auto made = make_private_folder(path.string());
    ASSERT_FALSE(made.ok()) << path;
    EXPECT_EQ(made.message(), "the folder " + path.string() +
                                  " cannot hold the web engine's data: Not a directory");
  }
  EXPECT_EQ(test_support::read_file(root / "file"), "x");
}

}  // namespace
}  // namespace shell::web_engine
