// Reading the updater's settings: the stored object, defaults, aliases and every refusal.
#include "shell/facilities/updater/settings.h"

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
      // Other keys are skipped with their values, whatever they hold; the keys are
      // case-sensitive, so a key that differs from "installMode" only in letter case is one
      // of them and the mode stays passive.
      {R"({"pubkey": KEY, "windows": {"installmode": "quiet", "InstallMode": 5}})",
       InstallMode::passive,
       {},
       false,
       0},
      {R"({"pubkey": KEY, "extra": [1, {"endpoints": 2}], "Endpoints": "x", "windows": {"x": null}})",
       InstallMode::passive,
       {},
       false,
       0},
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

// The members of a settings record that differ from another's, by name.
std::vector<std::string> changed_members(const shell::updater::UpdaterSettings& a,
                                         const shell::updater::UpdaterSettings& b) {
  std::vector<std::string> changed;
  auto hrefs = [](const std::vector<base::Url>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.href());
    return out;
  };
  if (a.dangerousInsecureTransportProtocol != b.dangerousInsecureTransportProtocol)
    changed.push_back("dangerousInsecureTransportProtocol");
  if (hrefs(a.endpoints) != hrefs(b.endpoints)) changed.push_back("endpoints");
  if (a.pubkey != b.pubkey) changed.push_back("pubkey");
  if (a.windows.has_value() != b.windows.has_value()) {
    changed.push_back("windows");
  } else if (a.windows) {
    if (a.windows->installerArgs != b.windows->installerArgs)
      changed.push_back("windows.installerArgs");
    if (a.windows->installMode != b.windows->installMode) changed.push_back("windows.installMode");
  }
  return changed;
}

TEST(UpdaterSettings, EachKeySetsExactlyItsMember) {
  // Each key, alias included, set to a value other than the default in an object that holds
  // everything else at its default; "windows" itself is present in the baseline.
  struct Case {
    const char* key;
    const char* value;
    const char* member;
  };
  const Case cases[] = {
      {"dangerousInsecureTransportProtocol", "true", "dangerousInsecureTransportProtocol"},
      {"dangerous-insecure-transport-protocol", "true", "dangerousInsecureTransportProtocol"},
      {"endpoints", R"(["https://h/latest.json"])", "endpoints"},
      {"pubkey", R"("other")", "pubkey"},
      {"windows", "null", "windows"},
      {"windows.installerArgs", R"(["/x"])", "windows.installerArgs"},
      {"windows.installer-args", R"(["/x"])", "windows.installerArgs"},
      {"windows.installMode", R"("quiet")", "windows.installMode"},
      {"windows.install-mode", R"("quiet")", "windows.installMode"},
  };
  const nlohmann::json base = {{"pubkey", kDemoPubkey}, {"windows", nlohmann::json::object()}};
  auto baseline = read_updater_settings(base);
  ASSERT_TRUE(baseline.ok()) << baseline.message();
  std::vector<std::string> keys;
  for (const auto& c : cases) {
    keys.push_back(c.key);
    nlohmann::json object = base;
    std::string key = c.key;
    if (key.rfind("windows.", 0) == 0) {
      object["windows"][key.substr(8)] = nlohmann::json::parse(c.value);
    } else {
      object[key] = nlohmann::json::parse(c.value);
    }
    auto settings = read_updater_settings(object);
    ASSERT_TRUE(settings.ok()) << c.key << ": " << settings.message();
    EXPECT_EQ(changed_members(*baseline, *settings), std::vector<std::string>{c.member}) << c.key;
  }
  // The table covers every key the reader takes.
  EXPECT_EQ(keys, shell::updater::updater_settings_keys());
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
