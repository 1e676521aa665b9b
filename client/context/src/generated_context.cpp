// The context builder: the configuration record, the asset store, the package identity, the
// permission tables and the access authority, assembled in that order.
#include "client/context/generated_context.h"

#include <cstdio>

#include "base/semver.h"
#include "client/context/assets/asset_bundle.h"
#include "client/context/default_icon.h"
#include "client/context/permissions/access_authority.h"
#include "generated/app_config_data.h"
#include "shell/config/window_settings.h"
#include "shell/page_api/page_api_scripts.h"

namespace client {
namespace gen = client::generated;

namespace {

// Every parse and compile result is tested at once; an error ends the context thread.
template <class T>
T expect(base::Result<T> result, const char* what) {
  if (!result.ok()) {
    std::fprintf(stderr, "the application context could not be built: %s: %s\n", what,
                 result.message().c_str());
    throw ContextBuildFailure(result.message());
  }
  return std::move(result).value();
}

// The window "main", read from its text form by the reader that checked it at build time.
shell::config::WindowSettings main_window() {
  return expect(shell::config::read_window_settings(gen::kMainWindowJson), "the main window");
}

shell::config::ApplicationConfig configuration() {
  shell::config::ApplicationConfig config;
  config.appName = std::string(gen::kAppName);
  config.appVersion = std::string(gen::kAppVersion);
  config.appIdentifier = std::string(gen::kAppIdentifier);
  config.windowList.push_back(main_window());
  config.exposePageApi = gen::kExposePageApi;
  config.lockObjectPrototype = gen::kLockObjectPrototype;
  config.assetSourceDir = std::string(gen::kAssetSourceDir);
  for (auto path : gen::kPackageIconPaths) config.packageIconPaths.emplace_back(path);
  config.pluginSettings.emplace("updater", nlohmann::json::parse(gen::kUpdaterSettingsJson));
  return config;
}

}  // namespace

shell::ApplicationContext generated_context() {
  shell::ApplicationContext context;
  context.config = configuration();
  context.asset_bundle = std::make_shared<const AssetBundle>(embedded_asset_bundle());
  context.package_identity.product_name = std::string(gen::kAppName);
  context.package_identity.package_version =
      expect(base::SemVer::parse(gen::kAppVersion), "the version");
  context.package_identity.author = gen::kAuthor;
  context.package_identity.package_description = gen::kPackageDescription;
  context.package_identity.moduleName = gen::kModuleName;
  context.access_authority = expect(permissions::build_access_authority(), "the permissions");
  context.default_window_icon = default_window_icon();
  context.page_api_scripts = shell::page_api_scripts();
  return context;
}

}  // namespace client
