// Tests of the configuration generator: the project's files pass, every key it does not read
// is refused with its place, and the window "main" takes every field of the window text form.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "shell/config/window_settings.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using shell::config::WindowSettings;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with its first occurrence of `from` replaced; the test fails when it is not there.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The bytes of a C++ string literal as the generator writes them (\" \\ and octal escapes).
std::string unescape(std::string_view literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\') {
      out += literal[i];
    } else if (literal[i + 1] >= '0' && literal[i + 1] <= '7') {
      out += char(std::stoi(std::string(literal.substr(i + 1, 3)), nullptr, 8));
      i += 3;
    } else {
      out += literal[++i];
    }
  }
  return out;
}

class GenConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = read(PROJECT_SOURCE_DIR "/client/config/app.json");
    // The copy lies elsewhere: its certificate file is named with its full path.
    deployment_ = replaced(read(PROJECT_SOURCE_DIR "/client/config/deployment.json"),
                           "\"../../demo/update_server/tls/ca.pem\"",
                           "\"" PROJECT_SOURCE_DIR "/demo/update_server/tls/ca.pem\"");
  }

  test_support::Finished run(const std::string& app, const std::string& deployment) {
    std::ofstream(dir_.path().string() + "/app.json") << app;
    std::ofstream(dir_.path().string() + "/deployment.json") << deployment;
    return test_support::run_to_end({GEN_CONFIG, dir_.path().string() + "/app.json",
                                     dir_.path().string() + "/deployment.json", header_path()},
                                    std::chrono::seconds(60));
  }

  std::string header_path() const { return dir_.path().string() + "/app_config_data.h"; }

  // The window "main" as the program reads it from the generated header.
  std::optional<WindowSettings> main_window() {
    std::string header = read(header_path());
    const std::string start = "kMainWindowJson = \"";
    auto from = header.find(start);
    if (from == std::string::npos) return std::nullopt;
    from += start.size();
    auto to = header.find("\";\n", from);
    auto settings = shell::config::read_window_settings(unescape(header.substr(from, to - from)));
    EXPECT_TRUE(settings.ok()) << settings.message();
    if (!settings) return std::nullopt;
    return settings.value();
  }

  test_support::TempDir dir_;
  std::string app_, deployment_;
};

TEST_F(GenConfig, TheProjectsFilesPass) {
  auto result = run(app_, deployment_);
  ASSERT_EQ(result.code, 0) << result.output;
  auto main = main_window();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->title, "varuvider");
  EXPECT_EQ(main->theme, shell::config::Theme::dark);
}

TEST_F(GenConfig, EveryWindowFieldWorksFromTheFile) {
  struct Case {
    std::string from, to;
    bool (*check)(const WindowSettings&);
  };
  const Case cases[] = {
      {"\"theme\": \"dark\"", "\"theme\": \"DARK\"",
       [](const WindowSettings& s) { return s.theme == shell::config::Theme::dark; }},
      {"\"center\": true", "\"center\": true, \"maximizable\": false, \"min-width\": 600",
       [](const WindowSettings& s) { return !s.maximizable && s.minWidth == 600.0; }},
      {"\"center\": true", "\"center\": true, \"backgroundColor\": \"#102030\"",
       [](const WindowSettings& s) { return s.backgroundColor->g == 0x20; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    auto result = run(replaced(app_, c.from, c.to), deployment_);
    ASSERT_EQ(result.code, 0) << result.output;
    auto main = main_window();
    ASSERT_TRUE(main);
    EXPECT_TRUE(c.check(*main));
  }
}

TEST_F(GenConfig, WhatItDoesNotReadIsRefusedWithItsPlace) {
  enum File { app, deployment };
  struct Case {
    File file;
    std::string from, to, message;
  };
  const Case cases[] = {
      {app, "\"productName\"", "\"productNmae\"", "app.json: unknown field `productNmae`"},
      {app, "\"exposePageApi\": true",
       "\"exposePageApi\": true, \"contentSecurityPolicy\": \"default-src 'self'\"",
       "app.json: app: unknown field `contentSecurityPolicy`, expected one of `windows`, "
       "`exposePageApi`, `lockObjectPrototype`"},
      {app, "\"author\"", "\"autor\"", "app.json: package: unknown field `autor`"},
      {app, "\"updater\": {", "\"updatr\": {", "app.json: plugins: unknown field `updatr`"},
      {app, "\"width\": 1250", "\"widht\": 1250",
       "app.json: app.windows[0]: unknown field `widht`, expected one of `label`, `create`"},
      {app, "\"width\": 1250", "\"width\": \"1250\"",
       "app.json: app.windows[0].width: invalid type: string \"1250\", expected a number"},
      {app, "\"title\": \"varuvider\"", "\"title\": \"a\", \"title\": \"varuvider\"",
       "app.json: app.windows[0]: the key \"title\" occurs twice in one object"},
      {app, "\"${portalOrigin}/pc.php\"", "\"data:text/html,hi\"",
       "app.json: app.windows[0].url: data URLs are not supported"},
      {app, "\"label\": \"main\"", "\"label\": \"start\"", "the window must be \"main\""},
      {app, "\"lockObjectPrototype\": false", "\"lockObjectPrototype\": 0",
       "app.json: app.lockObjectPrototype: invalid type: integer `0`, expected a boolean"},
      {app, ",\n    \"moduleName\": \"velmora_client\"", "",
       "app.json: package: missing field `moduleName`"},
      {app, "\"${updaterPubkey}\"", "\"${updaterPubKey}\"",
       "app.json: plugins.updater.pubkey: \"${updaterPubKey}\" names no deployment value "
       "\"updaterPubKey\""},
      {deployment, "\"appIdentifier\": \"cn.velmora.www\"", "\"appIdentifier\": \"\"",
       "app.json: identifier: \"${appIdentifier}\" names the deployment value \"appIdentifier\", "
       "which is empty"},
      {deployment, "\"portalOrigin\": \"http://localhost:8001\"",
       "\"portalOrigin\": \"http://localhost:8001/\"",
       "deployment.json: \"portalOrigin\" must be a scheme, a host and an optional port, with no "
       "path"},
      {deployment, "\"h5LoginHost\": \"localhost\"", "\"h5LoginHost\": \"localhost:8001\"",
       "deployment.json: \"h5LoginHost\" must be a bare host name"},
      {deployment, "\"updaterPubkey\"", "\"updaterPublicKey\"",
       "deployment.json: unknown field `updaterPublicKey`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    auto result = run(c.file == app ? replaced(app_, c.from, c.to) : app_,
                      c.file == deployment ? replaced(deployment_, c.from, c.to) : deployment_);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.output.rfind("gen_config: ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
}

}  // namespace
