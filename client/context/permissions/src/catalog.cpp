// Builds the permission catalogs from the generated constant tables.
#include "client/context/permissions/catalog.h"

#include "generated_tables.h"

namespace client::permissions {
namespace {

std::vector<std::string> owned(tables::Texts texts) {
  return std::vector<std::string>(texts.begin(), texts.end());
}

}  // namespace

base::Result<CatalogTable> build_catalog_table() {
  CatalogTable table;
  for (const tables::CatalogRow& row : tables::kCatalogs) {
    PermissionCatalog catalog;
    catalog.defaultSet = PermissionSet{"default", "", owned(row.default_members)};
    for (const tables::PermissionRow& permission : row.permissions) {
      PermissionEntry entry;
      entry.identifier = std::string(permission.identifier);
      entry.allowedCommands = owned(permission.allowed_commands);
      entry.deniedCommands = owned(permission.denied_commands);
      if (permission.has_scope_allow) {
        std::vector<nlohmann::json> values;
        for (std::string_view text : permission.scope_allow) {
          nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
          if (value.is_discarded())
            return base::Error{"scope value of " + entry.identifier + " is not JSON"};
          values.push_back(std::move(value));
        }
        entry.scopeAllow = std::move(values);
      }
      // The rows come in key order, so the insertion order equals the stored order.
      catalog.permissions.insert_or_assign(std::string(permission.identifier), std::move(entry));
    }
    table.insert_or_assign(std::string(row.name), std::move(catalog));
  }
  return table;
}

}  // namespace client::permissions
