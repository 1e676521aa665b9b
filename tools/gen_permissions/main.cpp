// Build-time generator: checks the permission data files and writes them out as constant C++
// tables.
//
// gen_permissions --catalogs catalogs.json --grants grants.json --deployment deployment.json --out
// tables.cpp
//
// Every check failure is reported as "gen_permissions: <file>: <what>" and fails the build, so that
// a missing, repeated or misplaced entry never reaches the program.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  throw DataError(file + ": " + what);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads a JSON file and refuses repeated object keys, which the JSON library would quietly merge.
json read_json(const std::string& path) {
  std::string text = read_file(path);
  std::vector<std::set<std::string>> open_objects;
  std::string repeated;
  auto on_event = [&](int depth, json::parse_event_t event, json& parsed) {
    (void)depth;
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second && repeated.empty())
          repeated = parsed.get<std::string>();
        break;
      default:
        break;
    }
    return true;
  };
  json value;
  try {
    value = json::parse(text, on_event);
  } catch (const json::exception& e) {
    fail(path, std::string("is not valid JSON: ") + e.what());
  }
  if (!repeated.empty()) fail(path, "the key \"" + repeated + "\" occurs twice in one object");
  return value;
}

// Typed access that names the file and the place of a missing or mistyped member.
const json& member(const std::string& file, const json& object, const std::string& key,
                   const std::string& where) {
  if (!object.is_object()) fail(file, where + " must be an object");
  auto it = object.find(key);
  if (it == object.end()) fail(file, where + " has no \"" + key + "\"");
  return *it;
}

std::string text_member(const std::string& file, const json& object, const std::string& key,
                        const std::string& where) {
  const json& value = member(file, object, key, where);
  if (!value.is_string()) fail(file, where + ": \"" + key + "\" must be a string");
  return value.get<std::string>();
}

std::vector<std::string> texts_member(const std::string& file, const json& object,
                                      const std::string& key, const std::string& where) {
  const json& value = member(file, object, key, where);
  if (!value.is_array()) fail(file, where + ": \"" + key + "\" must be an array");
  std::vector<std::string> out;
  for (const json& item : value) {
    if (!item.is_string()) fail(file, where + ": \"" + key + "\" must hold strings only");
    out.push_back(item.get<std::string>());
  }
  return out;
}

uint64_t count_member(const std::string& file, const json& object, const std::string& key,
                      const std::string& where) {
  const json& value = member(file, object, key, where);
  if (!value.is_number_unsigned()) fail(file, where + ": \"" + key + "\" must be a count");
  return value.get<uint64_t>();
}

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

std::vector<std::string> json_texts(const std::string& file, const json& values,
                                    const std::string& where) {
  if (!values.is_array()) fail(file, where + " must be an array");
  std::vector<std::string> out;
  for (const json& value : values) out.push_back(value.dump());
  return out;
}

// A scope value of the opener: an object with a "url" or a "path" text and an optional "app".
void check_opener_scope_value(const std::string& file, const json& value,
                              const std::string& where) {
  if (!value.is_object()) fail(file, where + ": a scope value must be an object");
  bool has_url = value.contains("url"), has_path = value.contains("path");
  if (has_url == has_path) fail(file, where + ": a scope value needs either \"url\" or \"path\"");
  for (const auto& [key, item] : value.items()) {
    if (key != "url" && key != "path" && key != "app")
      fail(file, where + ": unknown scope key \"" + key + "\"");
    if (key != "app" && !item.is_string()) fail(file, where + ": \"" + key + "\" must be a string");
  }
}

void read_catalogs(const std::string& file, Tables& tables) {
  json root = read_json(file);
  const json& list = member(file, root, "catalogs", "the file");
  if (!list.is_array()) fail(file, "\"catalogs\" must be an array");
  std::vector<std::string> names;
  uint64_t total = 0;
  for (const json& entry : list) {
    Catalog catalog;
    catalog.name = text_member(file, entry, "name", "a catalog");
    std::string where = "catalog \"" + catalog.name + "\"";
    names.push_back(catalog.name);
    catalog.default_members = texts_member(file, entry, "defaultSet", where);
    check_unique(file, catalog.default_members, where + " default set");

    std::vector<std::string> commands = texts_member(file, entry, "commandPairs", where);
    std::vector<std::string> allow_ids;
    for (const auto& command : commands) {
      if (!is_command_name(command))
        fail(file, where + ": \"" + command + "\" is not a command name");
      allow_ids.push_back(std::string("allow-") + hyphenated(command));
    }
    // The pairs are listed in the order of their allow- identifiers, which is also the order
    // in which the program walks them; a misplaced command is a sign of a typing slip.
    check_ascending(file, allow_ids, where + " command pairs");
    for (const auto& command : commands) {
      Permission allow{std::string("allow-") + hyphenated(command), {command}, {}, false, {}};
      Permission deny{std::string("deny-") + hyphenated(command), {}, {command}, false, {}};
      catalog.permissions.emplace(allow.identifier, allow);
      catalog.permissions.emplace(deny.identifier, deny);
    }

    const json& others = member(file, entry, "otherPermissions", where);
    if (!others.is_array()) fail(file, where + ": \"otherPermissions\" must be an array");
    for (const json& other : others) {
      Permission permission;
      permission.identifier = text_member(file, other, "identifier", where + " permission");
      std::string at = where + " permission \"" + permission.identifier + "\"";
      permission.allowed = texts_member(file, other, "allowedCommands", at);
      permission.denied = texts_member(file, other, "deniedCommands", at);
      if (auto scope = other.find("scopeAllow"); scope != other.end()) {
        permission.has_scope_allow = true;
        for (const json& value : *scope) check_opener_scope_value(file, value, at);
        permission.scope_allow = json_texts(file, *scope, at + " scopeAllow");
      }
      for (const auto& [key, value] : other.items())
        if (key != "identifier" && key != "allowedCommands" && key != "deniedCommands" &&
            key != "scopeAllow")
          fail(file, at + ": unknown key \"" + key + "\"");
      if (!catalog.permissions.emplace(permission.identifier, permission).second)
        fail(file, at + " occurs twice");
    }

    uint64_t declared = count_member(file, entry, "permissionCount", where);
    if (declared != catalog.permissions.size())
      fail(file, where + std::string(" declares ") + std::to_string(declared) +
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

  uint64_t declared_total = count_member(file, root, "totalPermissions", "the file");
  if (declared_total != total)
    fail(file, std::string("declares ") + std::to_string(declared_total) +
                   " permissions in all but lists " + std::to_string(total));

  const json& scopes = member(file, root, "pluginScopes", "the file");
  if (!scopes.is_array()) fail(file, "\"pluginScopes\" must be an array");
  std::vector<std::string> facilities;
  for (const json& entry : scopes) {
    PluginScope scope;
    scope.facility = text_member(file, entry, "facility", "a plug-in scope");
    std::string where = "plug-in scope \"" + scope.facility + "\"";
    if (!name_set.count(scope.facility)) fail(file, where + " names no catalog");
    const json& allow = member(file, entry, "allowValues", where);
    const json& deny = member(file, entry, "denyValues", where);
    if (scope.facility == "opener") {
      for (const json& value : allow) check_opener_scope_value(file, value, where);
      for (const json& value : deny) check_opener_scope_value(file, value, where);
    }
    scope.allow_values = json_texts(file, allow, where + " allowValues");
    scope.deny_values = json_texts(file, deny, where + " denyValues");
    facilities.push_back(scope.facility);
    tables.plugin_scopes.push_back(std::move(scope));
  }
  check_ascending(file, facilities, "plug-in scope facilities");
}

// A bare host name: no scheme, port, path, user or white space.
bool is_bare_host(const std::string& host) {
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (c <= ' ' || c == '/' || c == ':' || c == '@' || c == '?' || c == '#' || c == '\\' ||
        c == '*' || c == 0x7f)
      return false;
  return true;
}

void read_deployment(const std::string& file, Tables& tables,
                     std::map<std::string, std::string>& values) {
  json root = read_json(file);
  tables.dev_origin = text_member(file, root, "devOrigin", "the file");
  std::string maker = text_member(file, root, "makerWwwHost", "the file");
  if (tables.dev_origin.rfind("http://", 0) != 0 && tables.dev_origin.rfind("https://", 0) != 0)
    fail(file, "\"devOrigin\" must be an http or https origin");
  // The development origin is a scheme and an authority only: a path would narrow the grant.
  std::string authority = tables.dev_origin.substr(tables.dev_origin.find("//") + 2);
  std::string host = authority.substr(0, authority.rfind(':'));
  std::string port =
      authority.rfind(':') == std::string::npos ? "" : authority.substr(authority.rfind(':') + 1);
  bool port_ok = port.find_first_not_of("0123456789") == std::string::npos &&
                 (authority.find(':') == std::string::npos || !port.empty());
  if (!is_bare_host(host) || !port_ok)
    fail(file, "\"devOrigin\" must be a scheme, a host and an optional port, with no path");
  if (!is_bare_host(maker)) fail(file, "\"makerWwwHost\" must be a bare host name");
  tables.maker_www_origin = "https://" + maker;
  for (const auto& [key, value] : root.items())
    if (value.is_string()) values[key] = value.get<std::string>();
}

// Replaces every ${name} with the deployment's value; an unknown name is an error.
std::string substitute(const std::string& file, const std::string& text,
                       const std::map<std::string, std::string>& values) {
  std::string out;
  size_t at = 0;
  while (true) {
    size_t open = text.find("${", at);
    if (open == std::string::npos) break;
    size_t close = text.find('}', open);
    if (close == std::string::npos) fail(file, "unterminated \"${\" in \"" + text + "\"");
    std::string name = text.substr(open + 2, close - open - 2);
    auto it = values.find(name);
    if (it == values.end())
      fail(file, "\"" + text + "\" names no deployment value \"" + name + "\"");
    out += text.substr(at, open - at) + it->second;
    at = close + 1;
  }
  return out + text.substr(at);
}

void read_grants(const std::string& file, Tables& tables,
                 const std::map<std::string, std::string>& deployment) {
  json root = read_json(file);

  std::map<std::string, const Catalog*> catalogs;
  for (const auto& catalog : tables.catalogs) catalogs[catalog.name] = &catalog;
  const json& groups = member(file, root, "groups", "the file");
  if (!groups.is_object()) fail(file, "\"groups\" must be an object");
  for (const auto& [group, catalog] : groups.items()) {
    if (!catalog.is_string() || !catalogs.count(catalog.get<std::string>()))
      fail(file, "group \"" + group + "\" names no catalog");
    tables.groups[group] = catalog.get<std::string>();
  }

  const json& sets = member(file, root, "grantSets", "the file");
  if (!sets.is_array()) fail(file, "\"grantSets\" must be an array");
  std::map<std::string, size_t> set_index;
  std::set<std::string> used_sets;  // sets that a key or another set names
  for (const json& entry : sets) {
    GrantSet set;
    set.name = text_member(file, entry, "name", "a grant set");
    std::string where = "grant set \"" + set.name + "\"";
    if (set_index.count(set.name)) fail(file, where + " occurs twice");
    if (auto repeats = entry.find("repeats"); repeats != entry.end()) {
      std::string of = text_member(file, *repeats, "set", where + " repeats");
      uint64_t times = count_member(file, *repeats, "times", where + " repeats");
      auto it = set_index.find(of);
      if (it == set_index.end())
        fail(file, where + " repeats \"" + of + "\", which is not defined before it");
      if (times == 0) fail(file, where + " repeats its set no times");
      used_sets.insert(of);
      for (uint64_t i = 0; i < times; ++i)
        for (const auto& grant : tables.grant_sets[it->second].grants) set.grants.push_back(grant);
    } else {
      const json& grants = member(file, entry, "grants", where);
      if (!grants.is_array()) fail(file, where + ": \"grants\" must be an array");
      for (const json& item : grants) {
        Grant grant;
        std::string origin = text_member(file, item, "origin", where + " grant");
        grant.local = origin == "local";
        if (!grant.local) grant.origin_text = substitute(file, origin, deployment);
        if (!grant.local && grant.origin_text.empty()) fail(file, where + ": an origin is empty");
        grant.windows = texts_member(file, item, "windows", where + " grant");
        grant.webviews = texts_member(file, item, "webviews", where + " grant");
        set.grants.push_back(std::move(grant));
      }
    }
    if (set.grants.empty()) fail(file, where + " holds no grant");
    set_index[set.name] = tables.grant_sets.size();
    tables.grant_sets.push_back(std::move(set));
  }

  const json& keys = member(file, root, "keys", "the file");
  if (!keys.is_array()) fail(file, "\"keys\" must be an array");
  for (const json& entry : keys) {
    std::string set = text_member(file, entry, "set", "a key list");
    std::string group = text_member(file, entry, "group", "a key list");
    std::string where = "keys of group \"" + group + "\"";
    auto set_it = set_index.find(set);
    if (set_it == set_index.end())
      fail(file, where + " name the unknown grant set \"" + set + "\"");
    used_sets.insert(set);
    auto group_it = tables.groups.find(group);
    if (group_it == tables.groups.end()) fail(file, where + ": the group is not in \"groups\"");
    const Catalog& catalog = *catalogs.at(group_it->second);
    std::vector<std::string> commands = texts_member(file, entry, "commands", where);
    check_ascending(file, commands, where);
    for (const auto& command : commands) {
      // A key must name a command that its catalog knows; a slip would grant nothing.
      auto allow = catalog.permissions.find(std::string("allow-") + hyphenated(command));
      if (allow == catalog.permissions.end() || allow->second.allowed != std::vector{command})
        fail(file, where + ": catalog \"" + catalog.name + "\" has no command \"" + command + "\"");
      std::string key = "plugin:" + group + "|" + command;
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
  const json& expect = member(file, root, "expect", "the file");
  auto check = [&](const char* name, uint64_t actual) {
    uint64_t declared = count_member(file, expect, name, "\"expect\"");
    if (declared != actual)
      fail(file, std::string("\"expect\" declares ") + std::to_string(declared) + " " + name +
                     std::string(" but the data makes ") + std::to_string(actual));
  };
  check("keys", tables.keys.size());
  check("grants", grants);
  check("originCompilations", origins);
  check("globCompilations", globs);
}

// A C++ string literal: printable ASCII as it is, everything else as three-digit octal escapes
// (which, unlike hex escapes, cannot swallow the following character).
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"sv";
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
         "namespace permissions::tables {\nnamespace {\nusing namespace std::literals;\n\n";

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
         "}  // namespace permissions::tables\n";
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
    std::map<std::string, std::string> deployment;
    read_catalogs(args["--catalogs"], tables);
    read_deployment(args["--deployment"], tables, deployment);
    read_grants(args["--grants"], tables, deployment);
    std::string text = generate(tables);
    // Write only when the text changed, so that an unchanged table does not rebuild the library.
    std::ifstream old(args["--out"], std::ios::binary);
    std::ostringstream old_text;
    if (old) old_text << old.rdbuf();
    if (!old || old_text.str() != text) {
      std::ofstream out(args["--out"], std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw DataError(args["--out"] + ": cannot be written");
    }
  } catch (const DataError& e) {
    std::cerr << "gen_permissions: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
