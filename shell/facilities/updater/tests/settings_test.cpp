// Reading the updater's settings: the stored object, defaults, aliases and every refusal.
#include "shell/updater/settings.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using shell::updater::InstallMode;
using shell::updater::read_updater_settings;
using shell::updater::read_updater_settings_text;

// The deployment's own key: the settings must accept what the program is built with.
constexpr const char* kDemoPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzZENUREQjI3NUEyODRBOApSV1NvaEtKMXN0M1ZOcl"
    "BRY2h3UWM1WWhKZnIwdVdJUVBzd1JpMk5tc01kcFJadEdUNlkwTmJSTgo=";

std::string with_key(std::string text) {
  size_t at = text.find("KEY");
  if (at != std::string::npos) text.replace(at, 3, std::string("\"") + kDemoPubkey + "\"");
  return text;
}

TEST(UpdaterSettings, StoredObjectReads) {
  nlohmann::json stored = {{"endpoints", {"https://127.0.0.1:8443/pc/zudove/qz/latest.json"}},
                           {"pubkey", kDemoPubkey},
                           {"windows", {{"installMode", "passive"}}}};
  auto settings = read_updater_settings(stored);
  ASSERT_TRUE(settings.ok()) << settings.message();
  EXPECT_FALSE(settings->dangerousInsecureTransportProtocol);
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->endpoints[0].scheme(), "https");
  EXPECT_EQ(settings->pubkey.size(), 152u);
  EXPECT_EQ(settings->install_mode(), InstallMode::passive);
  EXPECT_TRUE(settings->installer_args().empty());
}

TEST(UpdaterSettings, ReadsAndDefaults) {
  struct Case {
    const char* text;
    InstallMode mode;
    std::vector<std::string> args;
    bool insecure;
    size_t endpoints;
  };
  const Case cases[] = {
      {R"({"pubkey": KEY})", InstallMode::passive, {}, false, 0},
      {R"({"pubkey": KEY, "windows": {}})", InstallMode::passive, {}, false, 0},
      {R"({"pubkey": KEY, "windows": null})", InstallMode::passive, {}, false, 0},
      {R"({"pubkey": KEY, "windows": {"install-mode": "quiet", "installer-args": ["/a", "b"]}})",
       InstallMode::quiet,
       {"/a", "b"},
       false,
       0},
      {R"({"pubkey": KEY, "windows": {"installMode": "basicUi", "installerArgs": []}})",
       InstallMode::basicUi,
       {},
       false,
       0},
      // Keys are case-sensitive: a near miss is skipped like any unknown key.
      {R"({"pubkey": KEY, "windows": {"installmode": "quiet", "other": 1}, "extra": [1]})",
       InstallMode::passive,
       {},
       false,
       0},
      {R"({"pubkey": KEY, "dangerousInsecureTransportProtocol": true, "endpoints": ["http://127.0.0.1/a"]})",
       InstallMode::passive,
       {},
       true,
       1},
      {R"({"pubkey": KEY, "dangerous-insecure-transport-protocol": true, "endpoints": ["http://h/", "https://h/"]})",
       InstallMode::passive,
       {},
       true,
       2},
  };
  for (const auto& c : cases) {
    auto settings = read_updater_settings_text(with_key(c.text));
    ASSERT_TRUE(settings.ok()) << c.text << ": " << settings.message();
    EXPECT_EQ(settings->install_mode(), c.mode) << c.text;
    EXPECT_EQ(settings->installer_args(), c.args) << c.text;
    EXPECT_EQ(settings->dangerousInsecureTransportProtocol, c.insecure) << c.text;
    EXPECT_EQ(settings->endpoints.size(), c.endpoints) << c.text;
  }
}

TEST(UpdaterSettings, AnUnusableKeyReadsAndIsLeftToTheVerification) {
  // Not base64, and valid base64 of a text that is no minisign public key.
  for (const char* key : {"not base64!", "aGVsbG8K"}) {
    auto settings = read_updater_settings_text(std::string(R"({"pubkey": ")") + key + "\"}");
    ASSERT_TRUE(settings.ok()) << key << ": " << settings.message();
    EXPECT_EQ(settings->pubkey, key);
  }
}

TEST(UpdaterSettings, Refusals) {
  struct Case {
    const char* text;
    const char* message;  // the whole message, or its start when it ends in "*"
  };
  const Case cases[] = {
      {R"({"endpoints": []})", "missing field `pubkey`"},
      {R"({"pubkey": KEY, "endpoints": ["https://a/"], "endpoints": ["https://b/"]})",
       "duplicate field `endpoints`"},
      {R"({"pubkey": KEY, "windows": {"installMode": "quiet", "install-mode": "quiet"}})",
       "duplicate field `installMode`"},
      {R"({"pubkey": KEY, "dangerousInsecureTransportProtocol": false, "dangerous-insecure-transport-protocol": true})",
       "duplicate field `dangerousInsecureTransportProtocol`"},
      {R"({"pubkey": KEY, "windows": {"installMode": "Passive"}})",
       "unknown variant `Passive`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": KEY, "endpoints": ["http://127.0.0.1/latest.json"]})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"pubkey": KEY, "dangerousInsecureTransportProtocol": false, "endpoints": ["https://a/", "ftp://a/"]})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"pubkey": KEY, "endpoints": ["/relative/latest.json"]})", "*"},
      {R"({"pubkey": KEY, "endpoints": "https://a/"})", "invalid type: *"},
      {R"({"pubkey": KEY, "endpoints": [1]})", "invalid type: *"},
      {R"({"pubkey": KEY, "dangerousInsecureTransportProtocol": "yes"})", "invalid type: *"},
      {R"({"pubkey": 5})", "invalid type: *"},
      {R"({"pubkey": KEY, "windows": []})", "invalid type: *"},
      {R"({"pubkey": KEY, "windows": {"installerArgs": "a"}})", "invalid type: *"},
      {R"([1])", "invalid type: *"},
  };
  for (const auto& c : cases) {
    auto settings = read_updater_settings_text(with_key(c.text));
    ASSERT_FALSE(settings.ok()) << c.text;
    std::string expected = c.message;
    if (!expected.empty() && expected.back() == '*') {
      EXPECT_EQ(settings.message().rfind(expected.substr(0, expected.size() - 1), 0), 0u)
          << c.text << ": " << settings.message();
    } else {
      EXPECT_EQ(settings.message(), expected) << c.text;
    }
  }
}

}  // namespace
