// Plug-in scopes: the scope values that apply to every command of one facility, and the opener's
// address check that reads them.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/glob.h"
#include "base/result.h"

namespace client::permissions {

struct PluginScope {
  std::vector<nlohmann::json> allowValues;
  std::vector<nlohmann::json> denyValues;
};

using PluginScopeTable = std::map<std::string, PluginScope, std::less<>>;

// Builds the plug-in scope table from the generated tables (one entry, "opener").
base::Result<PluginScopeTable> build_plugin_scope_table();

// One entry of the opener's scope: a glob over URLs or a path glob, and optionally the program
// that the entry ties the opening to.
struct OpenerScopeEntry {
  enum class Kind { url, path };
  Kind kind = Kind::url;
  std::string text;
  base::Glob glob;
  // Absent: only opening with the default handler. A text: only with that program.
  // true: with any program or none; false: as absent.
  std::optional<nlohmann::json> app;
};

struct OpenerScope {
  std::vector<OpenerScopeEntry> allow;
  std::vector<OpenerScopeEntry> deny;
};

// Converts scope values into the opener's entries, allow values first, each list in stored
// order. A value that does not fit fails with "error deserializing scope: " and the reason.
base::Result<OpenerScope> convert_opener_scope(const PluginScope& scope);

// The opener's check of a request to open `url`, with the program `with` when one is named.
// Deny entries of both scopes refuse first; then an allow entry must admit. A refusal is
// "Not allowed to open url <url>" and, with a program, " with <program>".
base::Result<void> check_open_url(std::string_view url, std::optional<std::string_view> with,
                                  const OpenerScope& command_scope,
                                  const OpenerScope& global_scope);

}  // namespace client::permissions
