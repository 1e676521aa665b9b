// The access authority: the access check, the routing of command texts and the plug-in scope cache.
#include "client/context/permissions/access_authority.h"

#include <array>

namespace client::permissions {

namespace {

// The classification of the caller addresses that this thread saw last. A call's address is
// the origin of the document that sent it, so a thread sees few different texts, and the
// classification depends on the text alone: the address need not be parsed again for every
// call. The reference stays valid until this thread classifies kRecentCallers other texts.
const base::Result<CallerOrigin>& classify_recent_caller(std::string_view address) {
  constexpr std::size_t kRecentCallers = 8;
  struct Entry {
    std::string address;
    base::Result<CallerOrigin> origin;
  };
  thread_local std::array<std::optional<Entry>, kRecentCallers> recent;
  thread_local std::size_t next = 0;
  for (const auto& entry : recent)
    if (entry && entry->address == address) return entry->origin;
  auto& slot = recent[next];
  next = (next + 1) % kRecentCallers;
  slot.emplace(Entry{std::string(address), classify_caller(address)});
  return slot->origin;
}

}  // namespace

// The scopes of one admitted opener call: the opener's plug-in scope, converted on the first
// call that needs it and kept in the authority's cache, and the command scopes named by the
// grants that admitted the call.
class AccessAuthority::OpenerCallScopes final : public shell::CommandScopes {
 public:
  OpenerCallScopes(const AccessAuthority& authority, std::vector<uint64_t> scope_ids)
      : authority_(authority), scope_ids_(std::move(scope_ids)) {}

  base::Result<void> check_open_url(std::string_view url,
                                    std::optional<std::string_view> with) const override {
    auto global = authority_.opener_global_scope();
    if (!global.ok()) return global.error();
    auto command = authority_.opener_command_scope_of(scope_ids_);
    if (!command.ok()) return command.error();
    return permissions::check_open_url(url, with, command.value(), *global.value());
  }

 private:
  const AccessAuthority& authority_;
  std::vector<uint64_t> scope_ids_;
};

AccessAuthority::AccessAuthority(CatalogTable catalogs, ResolvedAccess access)
    : catalogTable_(std::move(catalogs)),
      allowedGrantTable_(std::move(access.allowedGrantTable)),
      deniedGrantTable_(std::move(access.deniedGrantTable)),
      commandScopeTable_(std::move(access.commandScopeTable)),
      pluginScopeTable_(std::move(access.pluginScopeTable)),
      hasOwnCatalog_(access.hasOwnCatalog),
      empty_scope_(std::make_shared<const PluginScope>()),
      opener_scopes_(std::make_shared<const OpenerCallScopes>(*this, std::vector<uint64_t>{})) {
  for (const auto& [id, scope] : commandScopeTable_) commandScopeCache_.try_emplace(id);
  for (const auto& [facility, scope] : pluginScopeTable_)
    pluginScopeValues_.emplace(facility, std::make_shared<const PluginScope>(scope));
}

std::unique_ptr<AccessAuthority> make_access_authority(CatalogTable catalogs,
                                                       ResolvedAccess access) {
  return std::make_unique<AccessAuthority>(std::move(catalogs), std::move(access));
}

template <class Admit>
bool AccessAuthority::for_each_admitting_grant(std::string_view key, std::string_view window_label,
                                               std::string_view webview_label,
                                               const CallerOrigin& caller, Admit&& admit) const {
  // A denied entry refuses by origin alone; its globs play no part.
  if (auto denied = deniedGrantTable_.find(key); denied != deniedGrantTable_.end())
    for (const auto& grant : denied->second)
      if (grant_origin_matches(grant.origin, caller)) return false;

  auto allowed = allowedGrantTable_.find(key);
  if (allowed == allowedGrantTable_.end()) return false;
  bool any = false;
  for (const auto& grant : allowed->second) {
    if (!grant_matches_caller(grant, caller, window_label, webview_label)) continue;
    admit(grant);
    any = true;
  }
  return any;
}

template <class Admit>
base::Result<shell::CommandKey> AccessAuthority::route_call(std::string_view command_text,
                                                            std::string_view page_address,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            Admit&& admit) const {
  // An address that does not parse can match no grant, local or remote.
  const base::Result<CallerOrigin>& origin = classify_recent_caller(page_address);
  bool admitted = false;
  bool own_catalog = false;
  {
    std::lock_guard guard(mutex_);
    if (origin.ok())
      admitted = for_each_admitting_grant(command_text, window_label, webview_label, origin.value(),
                                          admit);
    own_catalog = hasOwnCatalog_;
  }
  const shell::CommandKey route = shell::split_command_key(command_text);
  if ((route.is_facility || own_catalog) && command_text != kChannelDataCommand && !admitted)
    return base::Error{shell::command_not_allowed_text(command_text)};
  return route;
}

std::shared_ptr<const PluginScope> AccessAuthority::plugin_scope_of(
    std::string_view facility) const {
  auto it = pluginScopeValues_.find(facility);
  return it == pluginScopeValues_.end() ? empty_scope_ : it->second;
}

shell::GateDecision AccessAuthority::resolve(std::string_view command,
                                             const shell::CallerInfo& caller) const {
  // Calls are judged by the origin of the document that sent them, never by the address of the
  // page around it: a missing origin matches no grant. The shell needs no grant copies: an
  // opener call keeps only the scope ids of the grants that admitted it.
  std::vector<uint64_t> scope_ids;
  auto route = route_call(command, caller.origin, caller.window_label, caller.webview_label,
                          [&](const CommandGrant& grant) {
                            if (grant.scopeId) scope_ids.push_back(*grant.scopeId);
                          });
  shell::GateDecision out;
  if (!route.ok()) {
    out.route = shell::GateDecision::Route::refused;
    out.error = route.message();
    return out;
  }
  if (!route->is_facility) {
    out.route = shell::GateDecision::Route::app_handler;
    return out;
  }
  out.route = shell::GateDecision::Route::facility;
  if (route->facility == "opener")
    out.scopes = scope_ids.empty()
                     ? opener_scopes_
                     : std::make_shared<const OpenerCallScopes>(*this, std::move(scope_ids));
  return out;
}

base::Result<std::shared_ptr<const OpenerScope>> AccessAuthority::opener_global_scope() const {
  return global_scope<OpenerScope>("opener", &convert_opener_scope);
}

base::Result<OpenerScope> AccessAuthority::opener_command_scope_of(
    const std::vector<uint64_t>& scope_ids) const {
  OpenerScope merged;
  if (scope_ids.empty()) return merged;
  std::lock_guard guard(mutex_);
  for (uint64_t id : scope_ids) {
    auto entry = commandScopeTable_.find(id);
    auto cache = commandScopeCache_.find(id);
    // Every scope id that a grant carries names an entry; one that does not is refused rather
    // than read as an empty scope.
    if (entry == commandScopeTable_.end() || cache == commandScopeCache_.end())
      return base::Error{std::string("error deserializing scope: no scope with the id ") +
                         std::to_string(id)};
    auto converted = cache->second.get<OpenerScope>();
    if (!converted) {
      auto fresh = convert_opener_scope(entry->second);
      if (!fresh.ok()) return fresh.error();
      converted = cache->second.put<OpenerScope>(std::move(fresh).value());
    }
    merged.allow.insert(merged.allow.end(), converted->allow.begin(), converted->allow.end());
    merged.deny.insert(merged.deny.end(), converted->deny.begin(), converted->deny.end());
  }
  return merged;
}

base::Result<std::unique_ptr<AccessAuthority>> build_access_authority() {
  auto catalogs = build_catalog_table();
  if (!catalogs.ok()) return catalogs.error();
  auto grants = build_grant_table();
  if (!grants.ok()) return grants.error();
  auto scopes = build_plugin_scope_table();
  if (!scopes.ok()) return scopes.error();
  ResolvedAccess access{std::move(grants).value(), GrantTable{}, CommandScopeTable{},
                        std::move(scopes).value(), /*hasOwnCatalog=*/false};
  return make_access_authority(std::move(catalogs).value(), std::move(access));
}

}  // namespace client::permissions
