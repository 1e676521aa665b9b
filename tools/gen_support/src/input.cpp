// The generators' shared reading: files, places, substitution and the deployment file.
#include "tools/gen_support/input.h"

#include <fstream>
#include <set>
#include <sstream>

#include "base/url.h"

namespace gen_support {

namespace {

using base::Error;
using base::Result;
using base::json::Value;

// Refuses the first key that one object gives twice, anywhere in the value.
Result<void> check_unique_keys(const Value& value, const std::string& place) {
  if (value.is_object()) {
    std::set<std::string_view> keys;
    for (const auto& [key, item] : value.entries()) {
      if (!keys.insert(key).second)
        return at(place, Error{"the key \"" + key + "\" occurs twice in one object"});
    }
    for (const auto& [key, item] : value.entries()) {
      if (auto r = check_unique_keys(item, member_place(place, key)); !r) return r;
    }
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.items().size(); ++i) {
      if (auto r = check_unique_keys(value.items()[i], item_place(place, i)); !r) return r;
    }
  }
  return base::ok();
}

Result<std::string> read_text(const Value& value) { return base::json::read_string(value); }

using D = Deployment;
using base::json::into;
using base::json::Need;
using base::json::nullable;  // NOLINT(misc-unused-using-decls): the check misses template arguments
using base::json::Row;

const Row<D> kDeploymentRows[] = {
    {{"comment"}, into<&D::comment, read_text>},
    {{"appIdentifier"}, into<&D::appIdentifier, read_text>, Need::required},
    {{"portalOrigin"}, into<&D::portalOrigin, read_text>, Need::required},
    {{"portalServiceHost"}, into<&D::portalServiceHost, read_text>, Need::required},
    {{"h5LoginHost"}, into<&D::h5LoginHost, read_text>, Need::required},
    {{"makerWwwHost"}, into<&D::makerWwwHost, read_text>, Need::required},
    {{"devOrigin"}, into<&D::devOrigin, read_text>, Need::required},
    {{"updateEndpoint"}, into<&D::updateEndpoint, read_text>, Need::required},
    {{"updaterCaFile"}, into<&D::updaterCaFile, nullable<read_text>>},
    {{"updaterPubkey"}, into<&D::updaterPubkey, read_text>, Need::required},
};

}  // namespace

std::string member_place(std::string_view place, std::string_view key) {
  return place.empty() ? std::string(key) : std::string(place) + "." + std::string(key);
}

std::string item_place(std::string_view place, size_t index) {
  return std::string(place) + "[" + std::to_string(index) + "]";
}

Error at(std::string_view place, const Error& error) {
  if (place.empty()) return error;
  return Error{std::string(place) + ": " + error.message};
}

Result<Value> read_json_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{path + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  auto value = base::json::parse(text.str());
  if (!value) return Error{path + ": is not valid JSON: " + value.message()};
  if (auto unique = check_unique_keys(*value, ""); !unique)
    return Error{path + ": " + unique.message()};
  return value;
}

Result<std::vector<std::string>> read_texts(const Value& value) {
  return base::json::list<base::json::read_string>(value);
}

Result<uint64_t> read_count(const Value& value) {
  return base::json::read_u64(value, UINT64_MAX, "a count");
}

Result<Value> read_object_value(const Value& value) {
  if (!value.is_object()) return base::json::invalid_type(value, "a map");
  return value;
}

Result<Value> read_array_value(const Value& value) {
  if (!value.is_array()) return base::json::invalid_type(value, "a sequence");
  return value;
}

Result<std::string> substitute(std::string_view text,
                               const std::map<std::string, std::string>& values) {
  std::string out;
  size_t at_char = 0;
  while (true) {
    size_t open = text.find("${", at_char);
    if (open == std::string_view::npos) break;
    size_t close = text.find('}', open);
    if (close == std::string_view::npos)
      return Error{"unterminated \"${\" in \"" + std::string(text) + "\""};
    std::string name(text.substr(open + 2, close - open - 2));
    auto it = values.find(name);
    if (it == values.end())
      return Error{"\"" + std::string(text) + "\" names no deployment value \"" + name + "\""};
    if (it->second.empty())
      return Error{"\"" + std::string(text) + "\" names the deployment value \"" + name +
                   "\", which is empty"};
    out.append(text.substr(at_char, open - at_char));
    out += it->second;
    at_char = close + 1;
  }
  out.append(text.substr(at_char));
  return out;
}

Result<void> substitute_all(Value& value, std::string_view place,
                            const std::map<std::string, std::string>& values) {
  if (value.is_string()) {
    auto text = substitute(value.scalar().get<std::string>(), values);
    if (!text) return at(place, text.error());
    value = Value(nlohmann::json(std::move(text).value()));
  } else if (value.is_object()) {
    for (auto& [key, item] : value.mutable_entries()) {
      if (auto r = substitute_all(item, member_place(place, key), values); !r) return r;
    }
  } else if (value.is_array()) {
    auto& items = value.mutable_items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (auto r = substitute_all(items[i], item_place(place, i), values); !r) return r;
    }
  }
  return base::ok();
}

bool is_bare_host(std::string_view host) {
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (c <= ' ' || c == '/' || c == ':' || c == '@' || c == '?' || c == '#' || c == '\\' ||
        c == '*' || c == 0x7f)
      return false;
  }
  return true;
}

bool is_origin(std::string_view text) {
  auto url = base::Url::parse(text);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) return false;
  return url->origin() == text;
}

Result<Deployment> read_deployment(const std::string& path) {
  auto root = read_json_file(path);
  if (!root) return root.error();
  auto deployment = read_record_at(*root, "", kDeploymentRows);
  if (!deployment) return Error{path + ": " + deployment.message()};
  auto refuse = [&](const std::string& what) { return Error{path + ": " + what}; };
  // An origin is a scheme and an authority only: a path, even a lone "/", would change every
  // address built on it ("//pc.php") and narrow every grant made for it.
  for (auto [key, value] : {std::pair{"portalOrigin", &deployment->portalOrigin},
                            std::pair{"devOrigin", &deployment->devOrigin}}) {
    if (!is_origin(*value))
      return refuse("\"" + std::string(key) +
                    "\" must be a scheme, a host and an optional port, with no path");
  }
  for (auto [key, value] : {std::pair{"portalServiceHost", &deployment->portalServiceHost},
                            std::pair{"h5LoginHost", &deployment->h5LoginHost},
                            std::pair{"makerWwwHost", &deployment->makerWwwHost}}) {
    if (!is_bare_host(*value))
      return refuse("\"" + std::string(key) + "\" must be a bare host name");
  }
  for (const auto& [key, value] : root->entries()) {
    if (key != "comment" && value.is_string())
      deployment->values[key] = value.scalar().get<std::string>();
  }
  return deployment;
}

}  // namespace gen_support
