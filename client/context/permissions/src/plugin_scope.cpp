// The plug-in scope table and the opener's check of the addresses that pages ask it to open.
#include "client/context/permissions/plugin_scope.h"

#include "generated_tables.h"

namespace client::permissions {
namespace {

base::Result<std::vector<nlohmann::json>> parse_values(tables::Texts texts) {
  std::vector<nlohmann::json> values;
  for (std::string_view text : texts) {
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return base::Error{"a plug-in scope value is not JSON"};
    values.push_back(std::move(value));
  }
  return values;
}

base::Error scope_error(const std::string& reason) {
  return base::Error{"error deserializing scope: " + reason};
}

base::Result<OpenerScopeEntry> convert_entry(const nlohmann::json& value) {
  if (!value.is_object())
    return scope_error(std::string("a scope entry must be an object, not ") + value.dump());
  const bool has_url = value.contains("url");
  const bool has_path = value.contains("path");
  if (has_url == has_path)
    return scope_error(std::string("a scope entry needs exactly one of \"url\" and \"path\": ") +
                       value.dump());
  for (const auto& [key, item] : value.items())
    if (key != "url" && key != "path" && key != "app")
      return scope_error("unknown field \"" + key + std::string("\" in ") + value.dump());
  const nlohmann::json& text = value.at(has_url ? "url" : "path");
  if (!text.is_string())
    return scope_error(std::string("\"") + std::string(has_url ? "url" : "path") +
                       std::string("\" must be a string in ") + value.dump());
  std::optional<nlohmann::json> app;
  if (auto it = value.find("app"); it != value.end()) {
    if (!it->is_string() && !it->is_boolean())
      return scope_error(std::string("\"app\" must be a string or a boolean in ") + value.dump());
    app = *it;
  }
  auto glob = base::Glob::compile(text.get<std::string>());
  if (!glob.ok()) return scope_error(glob.message());
  return OpenerScopeEntry{has_url ? OpenerScopeEntry::Kind::url : OpenerScopeEntry::Kind::path,
                          text.get<std::string>(), std::move(glob).value(), std::move(app)};
}

// An entry's program condition: without "app" (or with false) only opening with the default
// handler; with true any program; with a text only that program.
bool program_holds(const OpenerScopeEntry& entry, std::optional<std::string_view> with) {
  if (!entry.app || (entry.app->is_boolean() && !entry.app->get<bool>())) return !with;
  if (entry.app->is_boolean()) return true;
  return with && *with == entry.app->get<std::string>();
}

bool any_matches(const std::vector<OpenerScopeEntry>& entries, std::string_view url,
                 std::optional<std::string_view> with) {
  for (const auto& entry : entries)
    if (entry.kind == OpenerScopeEntry::Kind::url && entry.glob.matches(url) &&
        program_holds(entry, with))
      return true;
  return false;
}

}  // namespace

base::Result<PluginScopeTable> build_plugin_scope_table() {
  PluginScopeTable table;
  for (const tables::PluginScopeRow& row : tables::kPluginScopes) {
    auto allow = parse_values(row.allow_values);
    if (!allow.ok()) return allow.error();
    auto deny = parse_values(row.deny_values);
    if (!deny.ok()) return deny.error();
    table.insert_or_assign(std::string(row.facility),
                           PluginScope{std::move(allow).value(), std::move(deny).value()});
  }
  return table;
}

base::Result<OpenerScope> convert_opener_scope(const PluginScope& scope) {
  OpenerScope out;
  for (const auto& value : scope.allowValues) {
    auto entry = convert_entry(value);
    if (!entry.ok()) return entry.error();
    out.allow.push_back(std::move(entry).value());
  }
  for (const auto& value : scope.denyValues) {
    auto entry = convert_entry(value);
    if (!entry.ok()) return entry.error();
    out.deny.push_back(std::move(entry).value());
  }
  return out;
}

base::Result<void> check_open_url(std::string_view url, std::optional<std::string_view> with,
                                  const OpenerScope& command_scope,
                                  const OpenerScope& global_scope) {
  const bool denied =
      any_matches(command_scope.deny, url, with) || any_matches(global_scope.deny, url, with);
  const bool allowed =
      any_matches(command_scope.allow, url, with) || any_matches(global_scope.allow, url, with);
  if (!denied && allowed) return base::ok();
  std::string message = std::string("Not allowed to open url ") + std::string(url);
  if (with) message += std::string(" with ") + std::string(*with);
  return base::Error{std::move(message)};
}

}  // namespace client::permissions
