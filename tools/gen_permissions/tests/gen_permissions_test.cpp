// Tests of the permission table generator: the real data passes, and each kind of slip in the
// data stops the build with a message that names it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

using test_support::read_file;

struct Outcome {
  int status;
  std::string output;
};

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogs_ = read_file(PERMISSIONS_CONFIG_DIR "/permissions/catalogs.json");
    grants_ = read_file(PERMISSIONS_CONFIG_DIR "/permissions/grants.json");
    deployment_ = read_file(PERMISSIONS_CONFIG_DIR "/deployment.json");
  }

  Outcome run(const std::string& catalogs, const std::string& grants,
              const std::string& deployment) {
    test_support::write_file(dir_ / "catalogs.json", catalogs);
    test_support::write_file(dir_ / "grants.json", grants);
    test_support::write_file(dir_ / "deployment.json", deployment);
    auto finished = test_support::run_to_end(
        {GEN_PERMISSIONS, "--catalogs", (dir_ / "catalogs.json").string(), "--grants",
         (dir_ / "grants.json").string(), "--deployment", (dir_ / "deployment.json").string(),
         "--out", (dir_ / "tables.cpp").string()},
        std::chrono::minutes(1));
    return {finished.code, finished.output};
  }

  // The text with its first occurrence of `from` replaced; the test fails when it is not there.
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }

  test_support::TempDir temp_;
  const fs::path& dir_ = temp_.path();
  std::string catalogs_, grants_, deployment_;
};

TEST_F(Generator, TheProjectsDataPasses) {
  Outcome result = run(catalogs_, grants_, deployment_);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(read_file(dir_ / "tables.cpp").find("\"plugin:window|set_title\"sv"),
            std::string::npos);
}

TEST_F(Generator, SlipsInTheDataFailWithAMessageThatNamesThem) {
  enum File { catalogs, grants, deployment };
  struct Case {
    File file;
    std::string from, to, message;
  };
  const Case cases[] = {
      {catalogs, "\"emit\", \"emit_to\", \"listen\"", "\"emit_to\", \"emit\", \"listen\"",
       "\"allow-emit\" must come before \"allow-emit-to\""},
      {catalogs, "\"permissionCount\": 152", "\"permissionCount\": 150",
       "declares 150 permissions but lists 152"},
      {catalogs, "\"allow-version\", \"allow-name\"", "\"allow-version\", \"allow-nam\"",
       "\"allow-nam\""},
      {catalogs, "\"totalPermissions\": 359", "\"totalPermissions\": 358", "359"},
      {catalogs, "\"name\": \"core:app\",", "\"name\": \"core:app\", \"name\": \"x\",",
       "occurs twice in one object"},
      {catalogs, "{\"url\": \"tel:*\"}, {\"url\": \"http://*\"}, {\"url\": \"https://*\"}]\n",
       "{\"url\": 1}]\n", "must be a string"},
      {grants, "\"from_bytes\", \"from_path\", \"new\", \"rgba\", \"size\"",
       "\"from_bytes\", \"from_path\", \"new\", \"size\"", "allows \"rgba\", which has no key"},
      {grants, "\"set_title\", \"theme\"", "\"set_title\", \"set_titl\", \"theme\"",
       "\"set_titl\""},
      {grants, "\"rgba\", \"size\"]", "\"rgba\", \"size\", \"zoom\"]", "has no command \"zoom\""},
      {grants, "\"https://${makerWwwHost}\"", "\"https://${makerHost}\"",
       "no deployment value \"makerHost\""},
      {grants, "{\"set\": \"main-window\"", "{\"set\": \"main-windows\"",
       "unknown grant set \"main-windows\""},
      {grants, "\"keys\": 104", "\"keys\": 105", "declares 105 keys but the data makes 104"},
      {catalogs, "\"permissionCount\": 0,", "\"permissionCount\": 0, \"permissionCont\": 0,",
       "catalogs[0]: unknown field `permissionCont`"},
      {grants, "{\"origin\": \"local\", \"windows\": [\"main\"], \"webviews\": []}",
       "{\"origin\": \"local\", \"windows\": [\"main\"], \"webview\": []}",
       "grantSets[2].grants[0]: unknown field `webview`"},
      {grants, "\"repeats\": {\"set\": \"open\", \"times\": 2}",
       "\"repeats\": {\"set\": \"open\", \"times\": 2}, \"grants\": []",
       "needs either \"grants\" or \"repeats\""},
      {grants, "\"expect\": {", "\"expected\": {", "unknown field `expected`"},
      {deployment, "\"makerWwwHost\": \"www.velmora.example\"",
       "\"makerWwwHost\": \"www.velmora.example/x\"", "\"makerWwwHost\" must be a bare host name"},
      {deployment, "\"devOrigin\": \"http://localhost:8001\"",
       "\"devOrigin\": \"http://localhost:8001/pc\"",
       "\"devOrigin\" must be a scheme, a host and an optional port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    Outcome result = run(c.file == catalogs ? replaced(catalogs_, c.from, c.to) : catalogs_,
                         c.file == grants ? replaced(grants_, c.from, c.to) : grants_,
                         c.file == deployment ? replaced(deployment_, c.from, c.to) : deployment_);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output.rfind("gen_permissions: ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
}

}  // namespace
