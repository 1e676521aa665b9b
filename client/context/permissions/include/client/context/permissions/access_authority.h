// The access authority: admits or refuses every command call that a page makes, under one lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/result.h"
#include "client/context/permissions/catalog.h"
#include "client/context/permissions/grant.h"
#include "client/context/permissions/grant_table.h"
#include "client/context/permissions/plugin_scope.h"
#include "shell/command_gate.h"

namespace client::permissions {

// The shell's own command for fetching channel data: it needs no grant.
inline constexpr std::string_view kChannelDataCommand = "plugin:__velmora__|fetch_channel_data";

// A lock and one owned value per type: the cache of converted scope lists.
class TypedStateMap {
 public:
  template <class T>
  std::shared_ptr<const T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<const T>(it->second);
  }
  // Keeps the first value stored for a type and returns the one kept.
  template <class T>
  std::shared_ptr<const T> put(T value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)),
                                              std::make_shared<const T>(std::move(value)));
    return std::static_pointer_cast<const T>(it->second);
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return values_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<const void>> values_;
};

using CommandScopeTable = std::map<uint64_t, PluginScope>;

struct ResolvedAccess {
  GrantTable allowedGrantTable;
  GrantTable deniedGrantTable;
  CommandScopeTable commandScopeTable;
  PluginScopeTable pluginScopeTable;
  bool hasOwnCatalog = false;
};

class AccessAuthority final : public shell::CommandGate {
 public:
  AccessAuthority(CatalogTable catalogs, ResolvedAccess access);
  AccessAuthority(const AccessAuthority&) = delete;
  AccessAuthority& operator=(const AccessAuthority&) = delete;

  // The channel's one question, judged by the sending document's origin: classifies the caller,
  // runs the access check under the lock and routes the command. A refusal carries the text the
  // page receives. An admitted opener command carries its scopes, which ask this authority and
  // so must not outlive it.
  shell::GateDecision resolve(std::string_view command,
                              const shell::CallerInfo& caller) const override;

  // The converted plug-in scope of a facility, converted on first use and cached by scope type.
  // Takes the authority's lock.
  template <class Scope>
  base::Result<std::shared_ptr<const Scope>> global_scope(
      std::string_view facility, base::Result<Scope> (*convert)(const PluginScope&)) const;

  // The opener's plug-in scope in its converted form.
  base::Result<std::shared_ptr<const OpenerScope>> opener_global_scope() const;

  // Read-only views for tests and diagnostics; the tables never change after construction.
  const CatalogTable& catalogTable() const { return catalogTable_; }
  const GrantTable& allowedGrantTable() const { return allowedGrantTable_; }
  const GrantTable& deniedGrantTable() const { return deniedGrantTable_; }
  const CommandScopeTable& commandScopeTable() const { return commandScopeTable_; }
  const PluginScopeTable& pluginScopeTable() const { return pluginScopeTable_; }
  const std::map<uint64_t, TypedStateMap>& commandScopeCache() const { return commandScopeCache_; }
  const TypedStateMap& pluginScopeCache() const { return pluginScopeCache_; }
  bool hasOwnCatalog() const { return hasOwnCatalog_; }

 private:
  class OpenerCallScopes;
  std::shared_ptr<const PluginScope> plugin_scope_of(std::string_view facility) const;
  // Hands every grant of the key that admits the caller to `admit`, in stored order, and says
  // whether any did; a denied entry that matches the caller's origin admits none. The caller
  // of this function must hold mutex_.
  template <class Admit>
  bool for_each_admitting_grant(std::string_view key, std::string_view window_label,
                                std::string_view webview_label, const CallerOrigin& caller,
                                Admit&& admit) const;
  // One call up to its route: classifies the caller, runs the access check under the lock
  // (handing the admitting grants to `admit`) and refuses what needs a grant and has none.
  template <class Admit>
  base::Result<shell::CommandKey> route_call(std::string_view command_text,
                                             std::string_view page_address,
                                             std::string_view window_label,
                                             std::string_view webview_label, Admit&& admit) const;
  // The opener's command scope for a call: the entries of every scope id that the admitted
  // grants carry, in grant order, each id converted once and cached. Grants without a scope id
  // add nothing, so in this program the result is always empty. Takes the authority's lock.
  base::Result<OpenerScope> opener_command_scope_of(const std::vector<uint64_t>& scope_ids) const;

  CatalogTable catalogTable_;
  GrantTable allowedGrantTable_;
  GrantTable deniedGrantTable_;
  CommandScopeTable commandScopeTable_;
  // Shared so that a decision can carry a facility's values without copying them.
  std::map<std::string, std::shared_ptr<const PluginScope>, std::less<>> pluginScopeValues_;
  PluginScopeTable pluginScopeTable_;
  mutable std::map<uint64_t, TypedStateMap> commandScopeCache_;
  mutable TypedStateMap pluginScopeCache_;
  bool hasOwnCatalog_ = false;
  std::shared_ptr<const PluginScope> empty_scope_;
  // The scopes of every opener call that no grant with a scope id admitted.
  std::shared_ptr<const OpenerCallScopes> opener_scopes_;
  mutable std::mutex mutex_;
};

std::unique_ptr<AccessAuthority> make_access_authority(CatalogTable catalogs,
                                                       ResolvedAccess access);

// The builder's steps for the authority: catalogs, grant table (every pattern and glob compiled),
// plug-in scopes, then the authority. A compile error is returned; the context builder treats it
// as fatal for its thread.
base::Result<std::unique_ptr<AccessAuthority>> build_access_authority();

template <class Scope>
base::Result<std::shared_ptr<const Scope>> AccessAuthority::global_scope(
    std::string_view facility, base::Result<Scope> (*convert)(const PluginScope&)) const {
  std::lock_guard guard(mutex_);
  if (auto cached = pluginScopeCache_.get<Scope>()) return cached;
  base::Result<Scope> converted = convert(*plugin_scope_of(facility));
  if (!converted.ok()) return converted.error();
  return pluginScopeCache_.put<Scope>(std::move(converted).value());
}

}  // namespace client::permissions
