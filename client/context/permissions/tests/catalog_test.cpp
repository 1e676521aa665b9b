// Tests of the permission catalogs as the program builds them.
#include "client/context/permissions/catalog.h"

#include <gtest/gtest.h>

#include <set>

#include "client/context/permissions/src/generated_tables.h"

namespace client::permissions {
namespace {

const CatalogTable& catalogs() {
  static const CatalogTable table = [] {
    auto built = build_catalog_table();
    EXPECT_TRUE(built.ok()) << built.message();
    return std::move(built).value();
  }();
  return table;
}

std::string underscored(std::string text) {
  for (char& c : text)
    if (c == '-') c = '_';
  return text;
}

TEST(Catalogs, FifteenCatalogsInStoredOrderWithTheirPermissionCounts) {
  const std::vector<std::pair<std::string, size_t>> expected = {
      {"core", 0},          {"core:app", 24},     {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 22},
      {"core:webview", 36}, {"core:window", 152}, {"dialog", 10},        {"global-shortcut", 10},
      {"opener", 7},        {"shell", 10},        {"updater", 8}};
  std::vector<std::pair<std::string, size_t>> actual;
  size_t total = 0;
  for (const auto& [name, catalog] : catalogs()) {
    actual.emplace_back(name, catalog.permissions.size());
    total += catalog.permissions.size();
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(total, 359u);

  // The generated rows come in the same order as the map, so insertion order is stored order.
  std::vector<std::string> row_names;
  for (const auto& row : tables::kCatalogs) row_names.emplace_back(row.name);
  std::vector<std::string> map_names;
  for (const auto& [name, catalog] : catalogs()) map_names.push_back(name);
  EXPECT_EQ(row_names, map_names);
}

// Every permission but the opener's URL list is one half of a command pair, and the halves agree.
TEST(Catalogs, EveryPermissionIsHalfOfACommandPair) {
  for (const auto& [name, catalog] : catalogs()) {
    std::set<std::string> allowed, denied;
    for (const auto& [id, entry] : catalog.permissions) {
      SCOPED_TRACE(name + " " + id);
      EXPECT_EQ(entry.identifier, id);
      EXPECT_EQ(id.find('_'), std::string::npos);
      EXPECT_EQ(entry.permissionVersion, 0u);
      EXPECT_FALSE(entry.description);
      EXPECT_FALSE(entry.scopeDeny);
      EXPECT_FALSE(entry.targetPlatforms);
      if (name == "opener" && id == "allow-default-urls") {
        EXPECT_TRUE(entry.allowedCommands.empty());
        EXPECT_TRUE(entry.deniedCommands.empty());
        ASSERT_TRUE(entry.scopeAllow);
        const std::vector<nlohmann::json> urls = {{{"url", "mailto:*"}},
                                                  {{"url", "tel:*"}},
                                                  {{"url", "http://*"}},
                                                  {{"url", "https://*"}}};
        EXPECT_EQ(*entry.scopeAllow, urls);
        continue;
      }
      EXPECT_FALSE(entry.scopeAllow);
      if (id.rfind("allow-", 0) == 0) {
        EXPECT_EQ(entry.allowedCommands, std::vector{underscored(id.substr(6))});
        EXPECT_TRUE(entry.deniedCommands.empty());
        allowed.insert(entry.allowedCommands.front());
      } else {
        ASSERT_EQ(id.rfind("deny-", 0), 0u);
        EXPECT_EQ(entry.deniedCommands, std::vector{underscored(id.substr(5))});
        EXPECT_TRUE(entry.allowedCommands.empty());
        denied.insert(entry.deniedCommands.front());
      }
    }
    EXPECT_EQ(allowed, denied) << name;
  }
}

TEST(Catalogs, DefaultSetsArePresentAndNameExistingPermissionsOrSets) {
  for (const auto& [name, catalog] : catalogs()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(catalog.defaultSet);
    EXPECT_EQ(catalog.defaultSet->identifier, "default");
    EXPECT_EQ(catalog.defaultSet->description, "");
    EXPECT_TRUE(catalog.permissionSets.empty());
    EXPECT_FALSE(catalog.scopeSchema);
    EXPECT_EQ(catalog.permissions.count("default"), 0u);
    for (const auto& member : catalog.defaultSet->members) {
      if (catalog.permissions.count(member)) {
        EXPECT_EQ(member.rfind("allow-", 0), 0u) << member;
        continue;
      }
      ASSERT_GT(member.size(), 8u);
      ASSERT_EQ(member.substr(member.size() - 8), ":default") << member;
      EXPECT_EQ(catalogs().count(member.substr(0, member.size() - 8)), 1u) << member;
    }
  }
  EXPECT_EQ(catalogs().at("core").defaultSet->members.size(), 9u);
  EXPECT_TRUE(catalogs().at("core").permissions.empty());
  EXPECT_TRUE(catalogs().at("global-shortcut").defaultSet->members.empty());
}

// Members keep their listed order while permissions stand in key order.
TEST(Catalogs, MembersKeepTheirOrderAndPermissionsFollowKeyOrder) {
  const auto& app = catalogs().at("core:app").defaultSet->members;
  EXPECT_EQ(app.front(), "allow-version");
  EXPECT_EQ(app.back(), "allow-bundle-type");
  const auto& opener = catalogs().at("opener");
  EXPECT_EQ(opener.defaultSet->members.back(), "allow-default-urls");
  EXPECT_EQ(opener.permissions.begin()->first, "allow-default-urls");
  EXPECT_EQ(catalogs().at("core:webview").defaultSet->members.back(),
            "allow-internal-toggle-devtools");

  auto walk = [](const std::string& name) {
    std::vector<std::string> ids;
    for (const auto& [id, entry] : catalogs().at(name).permissions) ids.push_back(id);
    return ids;
  };
  auto position = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) - ids.begin();
  };
  const auto menu = walk("core:menu");
  EXPECT_EQ(menu[21].substr(0, 6), "allow-");
  EXPECT_EQ(menu[22].substr(0, 5), "deny-");
  EXPECT_EQ(position(menu, "allow-remove") + 1, position(menu, "allow-remove-at"));
  EXPECT_LT(position(menu, "allow-set-as-window-menu"),
            position(menu, "allow-set-as-windows-menu-for-nsapp"));
  EXPECT_LT(position(menu, "allow-set-icon"), position(menu, "allow-set-icon-as-template"));
  const auto window = walk("core:window");
  EXPECT_EQ(position(window, "allow-set-size") + 1, position(window, "allow-set-size-constraints"));
  EXPECT_EQ(position(window, "deny-available-monitors"), 76);
  EXPECT_EQ(catalogs()
                .at("core:window")
                .permissions.at("deny-set-visible-on-all-workspaces")
                .deniedCommands,
            std::vector<std::string>{"set_visible_on_all_workspaces"});
}

TEST(Catalogs, NoCommandBelongsToBothTheWindowAndTheWebviewCatalog) {
  std::set<std::string> window;
  for (const auto& [id, entry] : catalogs().at("core:window").permissions)
    window.insert(entry.allowedCommands.begin(), entry.allowedCommands.end());
  for (const auto& [id, entry] : catalogs().at("core:webview").permissions)
    for (const auto& command : entry.allowedCommands)
      EXPECT_EQ(window.count(command), 0u) << command;
  EXPECT_TRUE(catalogs().at("core:webview").permissions.count("allow-create-webview-window"));
  EXPECT_FALSE(catalogs().at("core:window").permissions.count("allow-create-webview-window"));
}

}  // namespace
}  // namespace client::permissions
