// The built application context: what it holds, and what it does not.
#include <gtest/gtest.h>

#include "client/context/generated_context.h"
#include "generated/app_config_data.h"
#include "shell/assets/asset_store.h"
#include "shell/config/window_settings.h"

namespace {

const shell::ApplicationContext& context() {
  static const auto built = client::generated_context();
  return built;
}

TEST(Context, HoldsItsIconsScriptsAndStores) {
  const auto& c = context();
  EXPECT_FALSE(c.app_icon.has_value());
  EXPECT_FALSE(c.tray_icon.has_value());
  ASSERT_TRUE(c.default_window_icon.has_value());
  EXPECT_EQ(c.default_window_icon->width, 32u);
  EXPECT_EQ(c.default_window_icon->height, 32u);
  EXPECT_EQ(c.default_window_icon->pixels.size(), 4096u);
  ASSERT_TRUE(c.page_api_scripts.has_value());
  EXPECT_EQ(c.page_api_scripts->size(), 6u);
  ASSERT_NE(c.asset_bundle, nullptr);
  EXPECT_TRUE(c.asset_bundle->asset_store_get("/index.html").has_value());
  ASSERT_NE(c.access_authority, nullptr);
}

TEST(Context, IdentityAndConfigurationAreTheConfiguredOnes) {
  const auto& c = context();
  const auto& config = c.config;
  EXPECT_EQ(config.appName, "varuvider");
  EXPECT_EQ(config.appVersion, "1.0.7");
  EXPECT_EQ(config.appIdentifier, client::generated::kAppIdentifier);
  // The product name, the configured name and the main window's title are one text.
  ASSERT_EQ(config.windowList.size(), 1u);
  EXPECT_EQ(c.package_identity.product_name, config.appName);
  EXPECT_EQ(config.windowList[0].title, config.appName);
  EXPECT_EQ(c.package_identity.package_version.to_string(), "1.0.7");
  EXPECT_EQ(c.package_identity.package_description, "qirvo游戏");
  EXPECT_TRUE(config.exposePageApi);
  EXPECT_FALSE(config.lockObjectPrototype);
  EXPECT_FALSE(config.contentSecurityPolicy.has_value());
  EXPECT_EQ(std::get<std::string>(config.assetSourceDir), "../src");
  ASSERT_EQ(config.pluginSettings.size(), 1u);
  EXPECT_TRUE(config.pluginSettings.contains("updater"));
  EXPECT_EQ(config.packageIconPaths.size(), 5u);
}

TEST(Context, TheMainWindowDiffersFromDefaultsInItsSixKeys) {
  const auto& main = context().config.windowList[0];
  shell::config::WindowSettings expected;
  std::string start = std::string(client::generated::kPortalOrigin) + "/pc.php";
  expected.url = shell::config::ExternalAddress{base::Url::parse(start).value()};
  expected.title = "varuvider";
  expected.width = 1250;
  expected.height = 820;
  expected.center = true;
  expected.theme = shell::config::Theme::dark;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(std::get<shell::config::ExternalAddress>(main.url).url.pathname(), "/pc.php");
  EXPECT_TRUE(main == expected);
}

}  // namespace
