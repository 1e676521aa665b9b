// Tests of the command grant table: its size, its three grant sets and its agreement with the
// catalogs.
#include "client/context/permissions/grant_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "client/context/permissions/catalog.h"
#include "client/context/permissions/src/generated_tables.h"
#include "client/context/permissions/src/grant_table_build.h"

namespace client::permissions {
namespace {

const GrantTable& table() {
  static const GrantTable built = [] {
    auto result = build_grant_table();
    EXPECT_TRUE(result.ok()) << result.message();
    return std::move(result).value();
  }();
  return built;
}

nlohmann::json deployment() {
  std::ifstream in(PERMISSIONS_CONFIG_DIR "/deployment.json");
  return nlohmann::json::parse(in);
}

// A grant in the form "<origin> / <window globs> / <web-view globs>".
std::string describe(const CommandGrant& grant) {
  std::string out = grant.origin.is_local() ? "local" : grant.origin.remote()->patternText;
  out += " /";
  for (const auto& glob : grant.windowGlobs) out += " " + glob.text();
  out += " /";
  for (const auto& glob : grant.webviewGlobs) out += " " + glob.text();
  return out;
}

TEST(GrantTable, SizesAndCompilationsFollowFromTheBuiltTable) {
  size_t grants = 0, origins = 0, globs = 0;
  for (const auto& [key, list] : table()) {
    EXPECT_FALSE(list.empty()) << key;
    grants += list.size();
    for (const auto& grant : list) {
      origins += grant.origin.is_local() ? 0 : 1;
      globs += grant.windowGlobs.size() + grant.webviewGlobs.size();
      EXPECT_FALSE(grant.scopeId) << key;
    }
  }
  EXPECT_EQ(table().size(), 104u);
  EXPECT_EQ(grants, 524u);
  EXPECT_EQ(origins, 416u);
  EXPECT_EQ(globs, 1044u);
}

TEST(GrantTable, EveryKeyCarriesOneOfTheThreeSets) {
  const nlohmann::json deploy = deployment();
  const std::vector<std::string> open = {
      "local / * / *", "https://* / * / *", "http://* / * / *",
      deploy.at("devOrigin").get<std::string>() + " / * / *",
      std::string("https://") + deploy.at("makerWwwHost").get<std::string>() + " / * / *"};
  std::vector<std::string> doubled = open;
  doubled.insert(doubled.end(), open.begin(), open.end());
  const std::vector<std::string> main_window = {"local / main /"};

  std::map<std::string, size_t> keys_per_set;
  for (const auto& [key, list] : table()) {
    std::vector<std::string> described;
    for (const auto& grant : list) described.push_back(describe(grant));
    if (described == open) {
      ++keys_per_set["open"];
    } else if (described == doubled) {
      ++keys_per_set["doubled"];
      EXPECT_EQ(key.rfind("plugin:webview|", 0), 0u) << key;
    } else if (described == main_window) {
      ++keys_per_set["main"];
      EXPECT_EQ(key.rfind("plugin:updater|", 0), 0u) << key;
    } else {
      ADD_FAILURE() << key << " carries an unknown grant list";
    }
  }
  EXPECT_EQ(keys_per_set,
            (std::map<std::string, size_t>{{"doubled", 4}, {"main", 4}, {"open", 96}}));
}

// Each group's keys are exactly the commands that its catalog's default set allows, plus the
// listed extras; the groups without a catalog of their own map to "core:<group>".
TEST(GrantTable, KeysAreTheDefaultSetsCommandsPlusTheListedExtras) {
  auto catalogs = build_catalog_table();
  ASSERT_TRUE(catalogs.ok());
  const std::map<std::string, std::set<std::string>> extras = {
      {"webview", {"create_webview_window"}},
      {"window", {"set_focus", "set_theme", "set_title", "unminimize"}},
      {"shell", {"kill"}}};
  std::map<std::string, std::set<std::string>> expected;
  for (const auto& [name, catalog] : catalogs.value()) {
    std::string group = name.rfind("core:", 0) == 0 ? name.substr(5) : name;
    if (name == "core") continue;
    for (const auto& member : catalog.defaultSet->members)
      if (auto it = catalog.permissions.find(member); it != catalog.permissions.end())
        expected[group].insert(it->second.allowedCommands.begin(),
                               it->second.allowedCommands.end());
    if (auto it = extras.find(group); it != extras.end())
      expected[group].insert(it->second.begin(), it->second.end());
    // Every extra must be a command of the catalog, or the table would grant a name nobody has.
    for (const auto& command : expected[group]) {
      std::string id = "allow-" + command;
      for (char& c : id)
        if (c == '_') c = '-';
      EXPECT_TRUE(catalog.permissions.count(id)) << name << " " << command;
    }
    if (expected[group].empty()) expected.erase(group);
  }
  std::map<std::string, std::set<std::string>> actual;
  for (const auto& [key, list] : table()) {
    ASSERT_EQ(key.rfind("plugin:", 0), 0u) << key;
    auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    actual[key.substr(7, bar - 7)].insert(key.substr(bar + 1));
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(actual.count("global-shortcut"), 0u);
}

TEST(GrantTable, KeysAreInsertedInTheirStoredOrder) {
  std::vector<std::string> rows, stored;
  for (const auto& row : tables::kKeys) rows.emplace_back(row.key);
  for (const auto& [key, list] : table()) stored.push_back(key);
  EXPECT_EQ(rows, stored);
}

// A text that does not compile stops the build of the table with an error that names the text,
// the key and the reason.
TEST(GrantTable, ATextThatDoesNotCompileStopsTheBuild) {
  using namespace std::literals;
  static constexpr std::string_view kStar[] = {"*"sv};
  static constexpr std::string_view kBadGlob[] = {"***"sv};
  struct Case {
    tables::GrantRow grant;
    std::string message;
  };
  const Case cases[] = {
      {{tables::OriginKind::local, ""sv, kBadGlob, kStar},
       "label glob \"***\" of plugin:x|y: wildcards are either regular `*` or recursive `**`"},
      {{tables::OriginKind::remote, "https://*"sv, kStar, kBadGlob},
       "label glob \"***\" of plugin:x|y: wildcards are either regular `*` or recursive `**`"},
      {{tables::OriginKind::remote, "www.velmora.example"sv, kStar, kStar},
       "origin \"www.velmora.example\" of plugin:x|y: "},
  };
  for (const Case& c : cases) {
    const tables::GrantRow good[] = {{tables::OriginKind::local, ""sv, kStar, kStar}};
    const tables::GrantRow mixed[] = {good[0], c.grant};
    const tables::GrantSetRow sets[] = {{"good"sv, good}, {"mixed"sv, mixed}};
    const tables::KeyRow keys[] = {{"plugin:a|b"sv, 0}, {"plugin:x|y"sv, 1}};
    auto built = build_grant_table_from(keys, sets);
    ASSERT_FALSE(built.ok()) << c.message;
    EXPECT_EQ(built.message().rfind(c.message, 0), 0u) << built.message();
  }
}

}  // namespace
}  // namespace client::permissions
