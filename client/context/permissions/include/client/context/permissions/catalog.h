// Permission catalogs: which permissions each command group offers and which it grants by default.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace client::permissions {

// One permission: the commands it allows or denies, and for a few facilities scope values.
struct PermissionEntry {
  std::string identifier;          // equal to the key it stands under
  uint64_t permissionVersion = 0;  // zero stands for absent
  std::optional<std::string> description;
  std::vector<std::string> allowedCommands;
  std::vector<std::string> deniedCommands;
  std::optional<std::vector<nlohmann::json>> scopeAllow;
  std::optional<std::vector<nlohmann::json>> scopeDeny;
  std::optional<std::vector<uint8_t>> targetPlatforms;
};

// A named list of permissions; members keep their given order. A member is a permission of
// the same catalog or "<catalog>:<set>" of another catalog.
struct PermissionSet {
  std::string identifier;
  std::string description;  // never absent, empty in every set here
  std::vector<std::string> members;
};

// The permissions of one command group. std::map orders its text keys as unsigned bytes with a
// prefix before every longer key that begins with it, which is the order these maps need.
struct PermissionCatalog {
  std::optional<PermissionSet> defaultSet;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionSet> permissionSets;
  std::optional<nlohmann::json> scopeSchema;
};

using CatalogTable = std::map<std::string, PermissionCatalog>;

// Builds the fifteen catalogs from the generated tables, each catalog's permissions inserted in
// stored order. Only a scope value that fails to read can fail, which the build already rules out.
base::Result<CatalogTable> build_catalog_table();

}  // namespace client::permissions
