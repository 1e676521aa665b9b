// Strict JSON reading through nlohmann-json's SAX interface, keeping repeated keys, and the record
// reader.
#include "base/json.h"

#include <sstream>

namespace base::json {

namespace {

// Builds a Value tree from SAX events; objects collect their entries as they come, so a
// repeated key stays a second entry instead of replacing the first.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error;
  bool too_deep = false;

  bool null() override { return add(Value(nlohmann::json(nullptr))); }
  bool boolean(bool v) override { return add(Value(nlohmann::json(v))); }
  bool number_integer(number_integer_t v) override { return add(Value(nlohmann::json(v))); }
  bool number_unsigned(number_unsigned_t v) override { return add(Value(nlohmann::json(v))); }
  bool number_float(number_float_t v, const string_t&) override {
    return add(Value(nlohmann::json(v)));
  }
  bool string(string_t& v) override { return add(Value(nlohmann::json(std::move(v)))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Value::make_object()); }
  bool key(string_t& k) override {
    stack_.back()->mutable_entries().emplace_back(std::move(k), Value());
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Value::make_array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error = ex.what();
    // nlohmann-json starts its texts with an identifier in brackets; the rest is for people.
    if (auto close = error.find("] ");
        error.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
      error = error.substr(close + 2);
    return false;
  }

 private:
  // Where the next value goes: the root, the open array, or the entry that the last key opened.
  Value* slot() {
    if (stack_.empty()) return &root;
    Value* top = stack_.back();
    if (top->is_array()) {
      top->mutable_items().emplace_back();
      return &top->mutable_items().back();
    }
    return &top->mutable_entries().back().second;
  }
  bool add(Value v) {
    *slot() = std::move(v);
    return true;
  }
  bool open(Value v) {
    // Stopping here ends the parse before the tree holds anything deeper than the bound.
    if (stack_.size() == kMaxDepth) {
      too_deep = true;
      return false;
    }
    Value* target = slot();
    *target = std::move(v);
    stack_.push_back(target);
    return true;
  }

  std::vector<Value*> stack_;
};

// Where the first array or object past the depth bound opens, as nlohmann-json's errors name
// a place: "line L, column C", both counted from 1. Only called once that opening exists.
std::string place_of_excess_depth(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '\n') {
      ++line;
      line_start = i + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) {
        return "line " + std::to_string(line) + ", column " + std::to_string(i - line_start + 1);
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return "the end";
}

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + v.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string describe(const Value& v) {
  if (v.is_object()) return "map";
  if (v.is_array()) return "sequence";
  return describe(v.scalar());
}

}  // namespace

nlohmann::json Value::to_json() const {
  if (object_) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : entries_) out[k] = v.to_json();
    return out;
  }
  if (array_) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& v : items_) out.push_back(v.to_json());
    return out;
  }
  return scalar_;
}

Result<Value> parse(std::string_view text) {
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                   nlohmann::json::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
  if (builder.too_deep) {
    return Error{"parse error at " + place_of_excess_depth(text) +
                 ": arrays and objects nest deeper than " + std::to_string(kMaxDepth) + " levels"};
  }
  if (!ok) return Error{builder.error.empty() ? "invalid JSON" : builder.error};
  return std::move(builder.root);
}

Result<Entries> parse_object_entries(std::string_view text) {
  auto value = parse(text);
  if (!value) return value.error();
  if (!value->is_object()) return invalid_type(*value, "a map");
  return std::move(value.value().mutable_entries());
}

Error invalid_type(const Value& value, std::string_view expected) {
  return Error{"invalid type: " + describe(value) + ", expected " + std::string(expected)};
}

Error invalid_type(const nlohmann::json& value, std::string_view expected) {
  return Error{"invalid type: " + describe(value) + ", expected " + std::string(expected)};
}

Error missing_field(std::string_view key) {
  return Error{"missing field `" + std::string(key) + "`"};
}

Error duplicate_field(std::string_view key) {
  return Error{"duplicate field `" + std::string(key) + "`"};
}

std::string expected_list(std::span<const std::string_view> names) {
  if (names.empty()) return "nothing";
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

Error unknown_field(std::string_view name, std::span<const std::string_view> expected) {
  if (expected.empty())
    return Error{"unknown field `" + std::string(name) + "`, there are no fields"};
  return Error{"unknown field `" + std::string(name) + "`, expected " + expected_list(expected)};
}

Error unknown_variant(std::string_view value, std::span<const std::string_view> expected) {
  return Error{"unknown variant `" + std::string(value) + "`, expected " + expected_list(expected)};
}

Result<void> read_record(const Entries& entries, std::span<const Field> fields,
                         UnknownFields unknown,
                         const std::function<Result<void>(size_t, const Value&)>& take,
                         std::vector<bool>* seen) {
  std::vector<bool> met(fields.size(), false);
  for (const auto& [name, value] : entries) {
    size_t index = fields.size();
    for (size_t i = 0; i < fields.size() && index == fields.size(); ++i) {
      if (fields[i].key == name) index = i;
      for (auto alias : fields[i].aliases) {
        if (alias == name) index = i;
      }
    }
    if (index == fields.size()) {
      if (unknown == UnknownFields::skip) continue;
      std::vector<std::string_view> names;
      for (const auto& f : fields) {
        names.push_back(f.key);
        for (auto alias : f.aliases) names.push_back(alias);
      }
      return unknown_field(name, names);
    }
    if (met[index]) return duplicate_field(fields[index].key);
    met[index] = true;
    if (auto r = take(index, value); !r) return r;
  }
  if (seen) *seen = std::move(met);
  return ok();
}

Result<bool> read_bool(const Value& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.scalar().get<bool>();
}

Result<std::string> read_string(const Value& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.scalar().get<std::string>();
}

Result<double> read_f64(const Value& value) {
  if (!value.is_number()) return invalid_type(value, "a number");
  return value.scalar().get<double>();
}

Result<uint64_t> read_u64(const Value& value, uint64_t max, std::string_view expected) {
  const auto& s = value.scalar();
  if (s.is_number_unsigned()) {
    uint64_t v = s.get<uint64_t>();
    if (v > max)
      return Error{"invalid value: integer `" + s.dump() + "`, expected " + std::string(expected)};
    return v;
  }
  if (s.is_number_integer()) {
    return Error{"invalid value: integer `" + s.dump() + "`, expected " + std::string(expected)};
  }
  return invalid_type(value, expected);
}

}  // namespace base::json
