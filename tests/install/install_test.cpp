// Installing the built program under a prefix: the program's front and the program it loads,
// its desktop entry and AppStream metadata as the freedesktop validators accept them, and its
// icon in the hicolor theme.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "generated/app_config_data.h"
#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
namespace gen = client::generated;
using namespace std::chrono_literals;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header, or zeros when it is no PNG.
std::pair<int, int> png_size(const fs::path& path) {
  std::string bytes = read(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto word = [&](size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {word(16), word(20)};
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new test_support::TempDir();
    auto installed = test_support::run_to_end(
        {"cmake", "--install", PROJECT_BINARY_DIR, "--prefix", prefix_->path().string()}, 120s);
    ASSERT_EQ(installed.code, 0) << installed.output;
  }
  static void TearDownTestSuite() { delete prefix_; }
  static fs::path at(const std::string& path) { return prefix_->path() / path; }
  static inline test_support::TempDir* prefix_ = nullptr;
  const std::string id{gen::kAppIdentifier};
};

TEST_F(Installed, TheDesktopEntryStartsTheProgramAndNamesItFromTheConfiguration) {
  const fs::path entry = at("share/applications/" + id + ".desktop");
  auto validated = test_support::run_to_end({"desktop-file-validate", entry}, 60s);
  EXPECT_EQ(validated.code, 0) << validated.output;
  EXPECT_EQ(validated.output, "") << "warnings or hints";

  std::map<std::string, std::string> values;
  std::ifstream in(entry);
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos)
      values[line.substr(0, eq)] = line.substr(eq + 1);
  EXPECT_EQ(values["Name"], gen::kAppName);
  EXPECT_EQ(values["Comment"], gen::kPackageDescription);
  EXPECT_EQ(values["Icon"], id);
  EXPECT_EQ(values["StartupWMClass"], id);
  // The command is found on the search path under the prefix, and takes no files or
  // addresses: a second start only brings the running instance forward.
  EXPECT_EQ(values["Exec"], "velmora");
  EXPECT_EQ(fs::status(at("bin/velmora")).permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
}

TEST_F(Installed, TheProgramsFrontFindsTheProgramWhereItIsInstalled) {
  EXPECT_TRUE(fs::is_regular_file(at("lib/velmora/velmora-program.so")));
  // Without a display a first start gets as far as the toolkit, in the program that the
  // front loaded.
  test_support::TempDir dir;
  auto env = test_support::program_env(dir);
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  test_support::Process start({at("bin/velmora").string()}, env);
  auto code = start.wait_exit(120s);
  ASSERT_TRUE(code.has_value()) << start.output();
  EXPECT_EQ(*code, 101) << start.output();
  EXPECT_NE(start.output().find("cannot open the display"), std::string::npos) << start.output();
}

TEST_F(Installed, TheAppStreamMetadataIsValidWithTheTreeItDescribes) {
  auto validated = test_support::run_to_end(
      {"appstreamcli", "validate-tree", "--no-net", prefix_->path().string()}, 60s);
  EXPECT_EQ(validated.code, 0) << validated.output;
  const std::string metainfo = read(at("share/metainfo/" + id + ".metainfo.xml"));
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"),
            std::string::npos)
      << metainfo;
}

TEST_F(Installed, TheIconIsInTheThemeAtEachSizeThePackageNames) {
  // 128x128@2x is the 128-pixel place at twice the scale; the icns and ico formats are not for
  // this desktop.
  const std::map<std::string, int> expected = {{"32x32", 32}, {"128x128", 128}, {"128x128@2", 256}};
  std::map<std::string, int> found;
  for (const auto& size : fs::directory_iterator(at("share/icons/hicolor"))) {
    const fs::path icon = size.path() / "apps" / (id + ".png");
    found[size.path().filename()] = png_size(icon).first;
    EXPECT_EQ(png_size(icon).first, png_size(icon).second) << icon;
  }
  EXPECT_EQ(found, expected);
  // The smallest size is drawn by hand: it is the window's own icon, unchanged.
  EXPECT_EQ(read(at("share/icons/hicolor/32x32/apps/" + id + ".png")),
            read(std::string(PROJECT_SOURCE_DIR) + "/client/icons/32x32.png"));
}

}  // namespace
