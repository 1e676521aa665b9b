// Build-time generator: checks the permission data files and writes them out as constant C++
// tables.
//
// gen_permissions --catalogs catalogs.json --grants grants.json --deployment deployment.json --out
// tables.cpp
//
// Every check failure is reported as "gen_permissions: <file>: <what>" and fails the build, so that
// a missing, repeated or misplaced entry never reaches the program.
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_rows.h"
#include "tools/gen_support/input.h"
#include "tools/gen_support/literal.h"

namespace {

using base::json::into;
using base::json::Need;
using base::json::Row;
using base::json::Value;
using gen_support::item_place;
using gen_support::member_place;
using gen_support::need;
using gen_support::read_array_value;
using gen_support::read_count;
using gen_support::read_object_value;
using gen_support::read_record_at;
using gen_support::read_texts;

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  throw gen_support::Failure{file + ": " + what};
}

base::Result<std::string> read_text(const Value& value) { return base::json::read_string(value); }

// An array when the key is given at all: null is not an array.
base::Result<std::optional<Value>> read_present_array(const Value& value) {
  auto array = read_array_value(value);
  if (!array) return array.error();
  return std::optional<Value>(std::move(array).value());
}

base::Result<std::optional<Value>> read_present_object(const Value& value) {
  auto object = read_object_value(value);
  if (!object) return object.error();
  return std::optional<Value>(std::move(object).value());
}

// The files' records, each read by its rows; lists of further records stay values, read with
// their own places.
struct CatalogsFile {
  std::string comment;
  uint64_t totalPermissions = 0;
  Value catalogs;
  Value pluginScopes;
};

const Row<CatalogsFile> kCatalogsFileRows[] = {
    {{"comment"}, into<&CatalogsFile::comment, read_text>},
    {{"totalPermissions"}, into<&CatalogsFile::totalPermissions, read_count>, Need::required},
    {{"catalogs"}, into<&CatalogsFile::catalogs, read_array_value>, Need::required},
    {{"pluginScopes"}, into<&CatalogsFile::pluginScopes, read_array_value>, Need::required},
};

struct CatalogEntry {
  std::string name;
  uint64_t permissionCount = 0;
  std::vector<std::string> defaultSet;
  std::vector<std::string> commandPairs;
  Value otherPermissions;
};

const Row<CatalogEntry> kCatalogRows[] = {
    {{"name"}, into<&CatalogEntry::name, read_text>, Need::required},
    {{"permissionCount"}, into<&CatalogEntry::permissionCount, read_count>, Need::required},
    {{"defaultSet"}, into<&CatalogEntry::defaultSet, read_texts>, Need::required},
    {{"commandPairs"}, into<&CatalogEntry::commandPairs, read_texts>, Need::required},
    {{"otherPermissions"}, into<&CatalogEntry::otherPermissions, read_array_value>, Need::required},
};

struct OtherPermission {
  std::string identifier;
  std::vector<std::string> allowedCommands;
  std::vector<std::string> deniedCommands;
  std::optional<Value> scopeAllow;
};

const Row<OtherPermission> kOtherPermissionRows[] = {
    {{"identifier"}, into<&OtherPermission::identifier, read_text>, Need::required},
    {{"allowedCommands"}, into<&OtherPermission::allowedCommands, read_texts>, Need::required},
    {{"deniedCommands"}, into<&OtherPermission::deniedCommands, read_texts>, Need::required},
    {{"scopeAllow"}, into<&OtherPermission::scopeAllow, read_present_array>},
};

struct PluginScopeEntry {
  std::string facility;
  Value allowValues;
  Value denyValues;
};

const Row<PluginScopeEntry> kPluginScopeRows[] = {
    {{"facility"}, into<&PluginScopeEntry::facility, read_text>, Need::required},
    {{"allowValues"}, into<&PluginScopeEntry::allowValues, read_array_value>, Need::required},
    {{"denyValues"}, into<&PluginScopeEntry::denyValues, read_array_value>, Need::required},
};

struct GrantsFile {
  std::string comment;
  Value groups;
  Value grantSets;
  Value expect;
  Value keys;
};

const Row<GrantsFile> kGrantsFileRows[] = {
    {{"comment"}, into<&GrantsFile::comment, read_text>},
    {{"groups"}, into<&GrantsFile::groups, read_object_value>, Need::required},
    {{"grantSets"}, into<&GrantsFile::grantSets, read_array_value>, Need::required},
    {{"expect"}, into<&GrantsFile::expect, read_object_value>, Need::required},
    {{"keys"}, into<&GrantsFile::keys, read_array_value>, Need::required},
};

// A grant set lists its grants or repeats another set, never both.
struct GrantSetEntry {
  std::string name;
  std::optional<Value> grants;
  std::optional<Value> repeats;
};

const Row<GrantSetEntry> kGrantSetRows[] = {
    {{"name"}, into<&GrantSetEntry::name, read_text>, Need::required},
    {{"grants"}, into<&GrantSetEntry::grants, read_present_array>},
    {{"repeats"}, into<&GrantSetEntry::repeats, read_present_object>},
};

struct Repeats {
  std::string set;
  uint64_t times = 0;
};

const Row<Repeats> kRepeatsRows[] = {
    {{"set"}, into<&Repeats::set, read_text>, Need::required},
    {{"times"}, into<&Repeats::times, read_count>, Need::required},
};

struct GrantEntry {
  std::string origin;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

const Row<GrantEntry> kGrantRows[] = {
    {{"origin"}, into<&GrantEntry::origin, read_text>, Need::required},
    {{"windows"}, into<&GrantEntry::windows, read_texts>, Need::required},
    {{"webviews"}, into<&GrantEntry::webviews, read_texts>, Need::required},
};

struct KeysEntry {
  std::string set;
  std::string group;
  std::vector<std::string> commands;
};

const Row<KeysEntry> kKeysRows[] = {
    {{"set"}, into<&KeysEntry::set, read_text>, Need::required},
    {{"group"}, into<&KeysEntry::group, read_text>, Need::required},
    {{"commands"}, into<&KeysEntry::commands, read_texts>, Need::required},
};

// The counts the data must make, so that a slip that changes them shows.
struct Expect {
  uint64_t keys = 0;
  uint64_t grants = 0;
  uint64_t originCompilations = 0;
  uint64_t globCompilations = 0;
};

const Row<Expect> kExpectRows[] = {
    {{"keys"}, into<&Expect::keys, read_count>, Need::required},
    {{"grants"}, into<&Expect::grants, read_count>, Need::required},
    {{"originCompilations"}, into<&Expect::originCompilations, read_count>, Need::required},
    {{"globCompilations"}, into<&Expect::globCompilations, read_count>, Need::required},
};

// Byte order with unsigned bytes and a prefix first: std::string's own comparison.
void check_ascending(const std::string& file, const std::vector<std::string>& items,
                     const std::string& where) {
  for (size_t i = 1; i < items.size(); ++i) {
    if (items[i - 1] == items[i]) fail(file, where + ": \"" + items[i] + "\" occurs twice");
    if (!(items[i - 1] < items[i]))
      fail(file, where + ": \"" + items[i] + "\" must come before \"" + items[i - 1] + "\"");
  }
}

void check_unique(const std::string& file, const std::vector<std::string>& items,
                  const std::string& where) {
  std::set<std::string> seen;
  for (const auto& item : items)
    if (!seen.insert(item).second) fail(file, where + ": \"" + item + "\" occurs twice");
}

bool is_command_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string hyphenated(std::string name) {
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  bool has_scope_allow = false;
  std::vector<std::string> scope_allow;  // JSON texts
};

struct Catalog {
  std::string name;
  std::vector<std::string> default_members;
  std::map<std::string, Permission> permissions;
};

struct PluginScope {
  std::string facility;
  std::vector<std::string> allow_values;
  std::vector<std::string> deny_values;
};

struct Grant {
  bool local = false;
  std::string origin_text;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

struct GrantSet {
  std::string name;
  std::vector<Grant> grants;
};

struct Tables {
  std::vector<Catalog> catalogs;
  std::vector<PluginScope> plugin_scopes;
  std::vector<GrantSet> grant_sets;
  std::map<std::string, size_t> keys;  // key -> grant set index
  std::map<std::string, std::string> groups;
  std::string dev_origin;
  std::string maker_www_origin;
};

// Each value as its JSON text, as the tables store scope values.
std::vector<std::string> json_texts(const Value& values) {
  std::vector<std::string> out;
  for (const Value& value : values.items()) out.push_back(value.to_json().dump());
  return out;
}

// A scope value of the opener: an object with a "url" or a "path" text and an optional "app".
void check_opener_scope_value(const std::string& file, const Value& value,
                              const std::string& where) {
  if (!value.is_object()) fail(file, where + ": a scope value must be an object");
  bool has_url = false, has_path = false;
  for (const auto& [key, item] : value.entries()) {
    if (key != "url" && key != "path" && key != "app")
      fail(file, where + ": unknown scope key \"" + key + "\"");
    if (key != "app" && !item.is_string()) fail(file, where + ": \"" + key + "\" must be a string");
    has_url |= key == "url";
    has_path |= key == "path";
  }
  if (has_url == has_path) fail(file, where + ": a scope value needs either \"url\" or \"path\"");
}

void read_catalogs(const std::string& file, Tables& tables) {
  Value root = need(gen_support::read_json_file(file));
  auto top = need(read_record_at(root, "", kCatalogsFileRows), file);
  std::vector<std::string> names;
  uint64_t total = 0;
  for (size_t c = 0; c < top.catalogs.items().size(); ++c) {
    std::string place = item_place("catalogs", c);
    auto entry = need(read_record_at(top.catalogs.items()[c], place, kCatalogRows), file);
    Catalog catalog;
    catalog.name = entry.name;
    std::string where = "catalog \"" + catalog.name + "\"";
    names.push_back(catalog.name);
    catalog.default_members = entry.defaultSet;
    check_unique(file, catalog.default_members, where + " default set");

    std::vector<std::string> allow_ids;
    for (const auto& command : entry.commandPairs) {
      if (!is_command_name(command))
        fail(file, where + ": \"" + command + "\" is not a command name");
      allow_ids.push_back(std::string("allow-") + hyphenated(command));
    }
    // The pairs are listed in the order of their allow- identifiers, which is also the order
    // in which the program walks them; a misplaced command is a sign of a typing slip.
    check_ascending(file, allow_ids, where + " command pairs");
    for (const auto& command : entry.commandPairs) {
      Permission allow{std::string("allow-") + hyphenated(command), {command}, {}, false, {}};
      Permission deny{std::string("deny-") + hyphenated(command), {}, {command}, false, {}};
      catalog.permissions.emplace(allow.identifier, allow);
      catalog.permissions.emplace(deny.identifier, deny);
    }

    const auto& others = entry.otherPermissions.items();
    for (size_t o = 0; o < others.size(); ++o) {
      auto other =
          need(read_record_at(others[o], item_place(member_place(place, "otherPermissions"), o),
                              kOtherPermissionRows),
               file);
      Permission permission;
      permission.identifier = other.identifier;
      std::string at = where + " permission \"" + permission.identifier + "\"";
      permission.allowed = other.allowedCommands;
      permission.denied = other.deniedCommands;
      if (other.scopeAllow) {
        permission.has_scope_allow = true;
        for (const Value& value : other.scopeAllow->items())
          check_opener_scope_value(file, value, at);
        permission.scope_allow = json_texts(*other.scopeAllow);
      }
      if (!catalog.permissions.emplace(permission.identifier, permission).second)
        fail(file, at + " occurs twice");
    }

    if (entry.permissionCount != catalog.permissions.size())
      fail(file, where + std::string(" declares ") + std::to_string(entry.permissionCount) +
                     " permissions but lists " + std::to_string(catalog.permissions.size()));
    total += catalog.permissions.size();
    tables.catalogs.push_back(std::move(catalog));
  }
  check_ascending(file, names, "catalog names");

  // Every member of a default set names a permission of its own catalog or the default set of
  // another catalog.
  std::set<std::string> name_set(names.begin(), names.end());
  for (const auto& catalog : tables.catalogs) {
    for (const auto& item : catalog.default_members) {
      if (catalog.permissions.count(item)) continue;
      auto colon = item.rfind(':');
      if (colon != std::string::npos && item.substr(colon + 1) == "default" &&
          name_set.count(item.substr(0, colon)) && item.substr(0, colon) != catalog.name)
        continue;
      fail(file, "catalog \"" + catalog.name + "\" default set names \"" + item +
                     "\", which is neither its permission nor another catalog's default set");
    }
  }

  if (top.totalPermissions != total)
    fail(file, std::string("declares ") + std::to_string(top.totalPermissions) +
                   " permissions in all but lists " + std::to_string(total));

  std::vector<std::string> facilities;
  for (size_t i = 0; i < top.pluginScopes.items().size(); ++i) {
    auto entry = need(read_record_at(top.pluginScopes.items()[i], item_place("pluginScopes", i),
                                     kPluginScopeRows),
                      file);
    PluginScope scope;
    scope.facility = entry.facility;
    std::string where = "plug-in scope \"" + scope.facility + "\"";
    if (!name_set.count(scope.facility)) fail(file, where + " names no catalog");
    if (scope.facility == "opener") {
      for (const Value& value : entry.allowValues.items())
        check_opener_scope_value(file, value, where);
      for (const Value& value : entry.denyValues.items())
        check_opener_scope_value(file, value, where);
    }
    scope.allow_values = json_texts(entry.allowValues);
    scope.deny_values = json_texts(entry.denyValues);
    facilities.push_back(scope.facility);
    tables.plugin_scopes.push_back(std::move(scope));
  }
  check_ascending(file, facilities, "plug-in scope facilities");
}

void read_grants(const std::string& file, Tables& tables,
                 const std::map<std::string, std::string>& deployment) {
  Value root = need(gen_support::read_json_file(file));
  auto top = need(read_record_at(root, "", kGrantsFileRows), file);

  std::map<std::string, const Catalog*> catalogs;
  for (const auto& catalog : tables.catalogs) catalogs[catalog.name] = &catalog;
  for (const auto& [group, catalog] : top.groups.entries()) {
    if (!catalog.is_string() || !catalogs.count(catalog.scalar().get<std::string>()))
      fail(file, "group \"" + group + "\" names no catalog");
    tables.groups[group] = catalog.scalar().get<std::string>();
  }

  std::map<std::string, size_t> set_index;
  std::set<std::string> used_sets;  // sets that a key or another set names
  for (size_t i = 0; i < top.grantSets.items().size(); ++i) {
    std::string place = item_place("grantSets", i);
    auto entry = need(read_record_at(top.grantSets.items()[i], place, kGrantSetRows), file);
    GrantSet set;
    set.name = entry.name;
    std::string where = "grant set \"" + set.name + "\"";
    if (set_index.count(set.name)) fail(file, where + " occurs twice");
    if (entry.grants.has_value() == entry.repeats.has_value())
      fail(file, place + ": " + where + " needs either \"grants\" or \"repeats\"");
    if (entry.repeats) {
      auto repeats =
          need(read_record_at(*entry.repeats, member_place(place, "repeats"), kRepeatsRows), file);
      auto it = set_index.find(repeats.set);
      if (it == set_index.end())
        fail(file, where + " repeats \"" + repeats.set + "\", which is not defined before it");
      if (repeats.times == 0) fail(file, where + " repeats its set no times");
      used_sets.insert(repeats.set);
      for (uint64_t n = 0; n < repeats.times; ++n)
        for (const auto& grant : tables.grant_sets[it->second].grants) set.grants.push_back(grant);
    } else {
      const auto& grants = entry.grants->items();
      for (size_t g = 0; g < grants.size(); ++g) {
        std::string at = item_place(member_place(place, "grants"), g);
        auto item = need(read_record_at(grants[g], at, kGrantRows), file);
        Grant grant;
        grant.local = item.origin == "local";
        if (!grant.local)
          grant.origin_text =
              need(gen_support::substitute(item.origin, deployment), file + ": " + at);
        if (!grant.local && grant.origin_text.empty()) fail(file, where + ": an origin is empty");
        grant.windows = item.windows;
        grant.webviews = item.webviews;
        set.grants.push_back(std::move(grant));
      }
    }
    if (set.grants.empty()) fail(file, where + " holds no grant");
    set_index[set.name] = tables.grant_sets.size();
    tables.grant_sets.push_back(std::move(set));
  }

  for (size_t i = 0; i < top.keys.items().size(); ++i) {
    auto entry = need(read_record_at(top.keys.items()[i], item_place("keys", i), kKeysRows), file);
    std::string where = "keys of group \"" + entry.group + "\"";
    auto set_it = set_index.find(entry.set);
    if (set_it == set_index.end())
      fail(file, where + " name the unknown grant set \"" + entry.set + "\"");
    used_sets.insert(entry.set);
    auto group_it = tables.groups.find(entry.group);
    if (group_it == tables.groups.end()) fail(file, where + ": the group is not in \"groups\"");
    const Catalog& catalog = *catalogs.at(group_it->second);
    check_ascending(file, entry.commands, where);
    for (const auto& command : entry.commands) {
      // A key must name a command that its catalog knows; a slip would grant nothing.
      auto allow = catalog.permissions.find(std::string("allow-") + hyphenated(command));
      if (allow == catalog.permissions.end() || allow->second.allowed != std::vector{command})
        fail(file, where + ": catalog \"" + catalog.name + "\" has no command \"" + command + "\"");
      std::string key = "plugin:" + entry.group + "|" + command;
      if (!tables.keys.emplace(key, set_it->second).second)
        fail(file, "the key \"" + key + "\" occurs twice");
    }
  }
  for (const auto& [name, index] : set_index)
    if (!used_sets.count(name))
      fail(file, "grant set \"" + name + "\" is used by no key and no other set");

  // Completeness: each command that a group's default set allows has a key.
  for (const auto& [group, catalog_name] : tables.groups) {
    const Catalog& catalog = *catalogs.at(catalog_name);
    for (const auto& item : catalog.default_members) {
      auto it = catalog.permissions.find(item);
      if (it == catalog.permissions.end()) continue;
      for (const auto& command : it->second.allowed)
        if (!tables.keys.count("plugin:" + group + "|" + command))
          fail(file, "the default set of \"" + catalog.name + "\" allows \"" + command +
                         "\", which has no key");
    }
  }

  uint64_t grants = 0, origins = 0, globs = 0;
  for (const auto& [key, index] : tables.keys) {
    for (const auto& grant : tables.grant_sets[index].grants) {
      ++grants;
      origins += grant.local ? 0 : 1;
      globs += grant.windows.size() + grant.webviews.size();
    }
  }
  auto expect = need(read_record_at(top.expect, "expect", kExpectRows), file);
  auto check = [&](const char* name, uint64_t declared, uint64_t actual) {
    if (declared != actual)
      fail(file, std::string("\"expect\" declares ") + std::to_string(declared) + " " + name +
                     std::string(" but the data makes ") + std::to_string(actual));
  };
  check("keys", expect.keys, tables.keys.size());
  check("grants", expect.grants, grants);
  check("originCompilations", expect.originCompilations, origins);
  check("globCompilations", expect.globCompilations, globs);
}

// The tables name their texts as string_view literals.
std::string literal(const std::string& text) {
  return gen_support::cpp_string_literal(text) + "sv";
}

class Writer {
 public:
  // Emits a named array of texts and returns the name; an empty list uses the shared empty span.
  std::string texts(const std::vector<std::string>& items) {
    if (items.empty()) return "{}";
    std::string name = std::string("kTexts") + std::to_string(counter_++);
    out_ << "constexpr std::string_view " << name << "[] = {";
    for (size_t i = 0; i < items.size(); ++i) out_ << (i ? ", " : "") << literal(items[i]);
    out_ << "};\n";
    return name;
  }
  std::ostringstream& out() { return out_; }
  int next() { return counter_++; }

 private:
  std::ostringstream out_;
  int counter_ = 0;
};

std::string generate(const Tables& tables) {
  Writer w;
  auto& out = w.out();
  out << "// Generated by gen_permissions from the permission data files; do not edit.\n"
         "#include \"generated_tables.h\"\n\n"
         "namespace client::permissions::tables {\nnamespace {\nusing namespace std::literals;\n\n";

  std::vector<std::string> catalog_rows;
  for (const auto& catalog : tables.catalogs) {
    std::string members = w.texts(catalog.default_members);
    std::vector<std::string> rows;
    for (const auto& [id, permission] : catalog.permissions) {
      std::string allowed = w.texts(permission.allowed);
      std::string denied = w.texts(permission.denied);
      std::string scope = w.texts(permission.scope_allow);
      rows.push_back(std::string("{") + literal(id) + ", " + allowed + ", " + denied + ", " +
                     (permission.has_scope_allow ? "true" : "false") + ", " + scope + "}");
    }
    std::string permissions = "{}";
    if (!rows.empty()) {
      permissions = std::string("kPermissions") + std::to_string(w.next());
      out << "constexpr PermissionRow " << permissions << "[] = {\n";
      for (const auto& row : rows) out << "    " << row << ",\n";
      out << "};\n";
    }
    catalog_rows.push_back(std::string("{") + literal(catalog.name) + ", " + members + ", " +
                           permissions + "}");
  }
  out << "constexpr CatalogRow kCatalogRows[] = {\n";
  for (const auto& row : catalog_rows) out << "    " << row << ",\n";
  out << "};\n\n";

  std::vector<std::string> scope_rows;
  for (const auto& scope : tables.plugin_scopes) {
    std::string allow = w.texts(scope.allow_values);
    std::string deny = w.texts(scope.deny_values);
    scope_rows.push_back(std::string("{") + literal(scope.facility) + ", " + allow + ", " + deny +
                         "}");
  }
  out << "constexpr PluginScopeRow kPluginScopeRows[] = {\n";
  for (const auto& row : scope_rows) out << "    " << row << ",\n";
  out << "};\n\n";

  std::vector<std::string> set_rows;
  for (const auto& set : tables.grant_sets) {
    std::vector<std::string> rows;
    for (const auto& grant : set.grants) {
      std::string windows = w.texts(grant.windows);
      std::string webviews = w.texts(grant.webviews);
      rows.push_back(std::string("{") + (grant.local ? "OriginKind::local" : "OriginKind::remote") +
                     std::string(", ") + literal(grant.origin_text) + ", " + windows + ", " +
                     webviews + "}");
    }
    std::string name = std::string("kGrants") + std::to_string(w.next());
    out << "constexpr GrantRow " << name << "[] = {\n";
    for (const auto& row : rows) out << "    " << row << ",\n";
    out << "};\n";
    set_rows.push_back(std::string("{") + literal(set.name) + ", " + name + "}");
  }
  out << "constexpr GrantSetRow kGrantSetRows[] = {\n";
  for (const auto& row : set_rows) out << "    " << row << ",\n";
  out << "};\n\n";

  out << "constexpr KeyRow kKeyRows[] = {\n";
  for (const auto& [key, index] : tables.keys)
    out << "    {" << literal(key) << ", " << index << "},\n";
  out << "};\n\n";

  out << "constexpr GroupRow kGroupRows[] = {\n";
  for (const auto& [group, catalog] : tables.groups)
    out << "    {" << literal(group) << ", " << literal(catalog) << "},\n";
  out << "};\n\n";

  out << "}  // namespace\n\n"
         "const std::span<const CatalogRow> kCatalogs{kCatalogRows};\n"
         "const std::span<const PluginScopeRow> kPluginScopes{kPluginScopeRows};\n"
         "const std::span<const GrantSetRow> kGrantSets{kGrantSetRows};\n"
         "const std::span<const KeyRow> kKeys{kKeyRows};\n"
         "const std::span<const GroupRow> kGroups{kGroupRows};\n"
         "const std::string_view kDevOrigin = "
      << literal(tables.dev_origin)
      << ";\n"
         "const std::string_view kMakerWwwOrigin = "
      << literal(tables.maker_www_origin)
      << ";\n\n"
         "}  // namespace client::permissions::tables\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--catalogs", "--grants", "--deployment", "--out"}) {
    if (!args.count(required)) {
      std::cerr
          << "usage: gen_permissions --catalogs FILE --grants FILE --deployment FILE --out FILE\n";
      return 2;
    }
  }
  try {
    Tables tables;
    read_catalogs(args["--catalogs"], tables);
    auto deployment = need(gen_support::read_deployment(args["--deployment"]));
    tables.dev_origin = deployment.devOrigin;
    tables.maker_www_origin = "https://" + deployment.makerWwwHost;
    read_grants(args["--grants"], tables, deployment.values);
    std::string text = generate(tables);
    // Write only when the text changed, so that an unchanged table does not rebuild the library.
    std::ifstream old(args["--out"], std::ios::binary);
    std::ostringstream old_text;
    if (old) old_text << old.rdbuf();
    if (!old || old_text.str() != text) {
      std::ofstream out(args["--out"], std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw gen_support::Failure{args["--out"] + ": cannot be written"};
    }
  } catch (const gen_support::Failure& e) {
    std::cerr << "gen_permissions: " << e.message << "\n";
    return 1;
  }
  return 0;
}
