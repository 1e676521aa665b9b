// The constant permission tables that the build generates from the permission data files.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace client::permissions::tables {

using Texts = std::span<const std::string_view>;

// One permission of a catalog; scope values are JSON texts checked by the generator.
struct PermissionRow {
  std::string_view identifier;
  Texts allowed_commands;
  Texts denied_commands;
  bool has_scope_allow = false;
  Texts scope_allow;
};

// One catalog: its default set's members in their own order and its permissions in key order.
struct CatalogRow {
  std::string_view name;
  Texts default_members;
  std::span<const PermissionRow> permissions;
};

struct PluginScopeRow {
  std::string_view facility;
  Texts allow_values;  // JSON texts
  Texts deny_values;   // JSON texts
};

enum class OriginKind : uint8_t { local, remote };

struct GrantRow {
  OriginKind origin;
  std::string_view origin_text;  // the URL Pattern text of a remote grant, empty for a local one
  Texts window_globs;
  Texts webview_globs;
};

struct GrantSetRow {
  std::string_view name;
  std::span<const GrantRow> grants;
};

// One command key and the index of its grant set in kGrantSets.
struct KeyRow {
  std::string_view key;
  uint16_t grant_set;
};

// The command group of a key ("window") and the catalog that holds its permissions.
struct GroupRow {
  std::string_view group;
  std::string_view catalog;
};

extern const std::span<const CatalogRow> kCatalogs;          // in key order of their names
extern const std::span<const PluginScopeRow> kPluginScopes;  // in key order of facilities
extern const std::span<const GrantSetRow> kGrantSets;        // in data order
extern const std::span<const KeyRow> kKeys;                  // in key order
extern const std::span<const GroupRow> kGroups;              // in key order of groups

// The deployment's origins that grants name: the local development origin and the maker's www
// origin.
extern const std::string_view kDevOrigin;
extern const std::string_view kMakerWwwOrigin;

}  // namespace client::permissions::tables
