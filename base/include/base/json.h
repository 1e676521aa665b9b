// Strict JSON reading that keeps every object's entries in order, repeated keys included, and a
// reader of records (objects with a table of fields) that gives the fixed error texts.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace base::json {

class Value;
using Entries = std::vector<std::pair<std::string, Value>>;

// A parsed JSON value. Objects keep their entries as written, repeated keys included;
// everything else is held as nlohmann-json holds it.
class Value {
 public:
  Value() = default;
  explicit Value(nlohmann::json scalar) : scalar_(std::move(scalar)) {}

  bool is_object() const { return object_; }
  bool is_array() const { return array_; }
  bool is_null() const { return !object_ && !array_ && scalar_.is_null(); }
  bool is_boolean() const { return scalar_.is_boolean(); }
  bool is_number() const { return scalar_.is_number(); }
  bool is_string() const { return scalar_.is_string(); }

  // The scalar itself (null, boolean, number or string); null for objects and arrays.
  const nlohmann::json& scalar() const { return scalar_; }
  const Entries& entries() const { return entries_; }
  const std::vector<Value>& items() const { return items_; }

  // The plain nlohmann-json form; in objects the last of repeated keys wins.
  nlohmann::json to_json() const;

  static Value make_object() {
    Value v;
    v.object_ = true;
    return v;
  }
  static Value make_array() {
    Value v;
    v.array_ = true;
    return v;
  }
  Entries& mutable_entries() { return entries_; }
  std::vector<Value>& mutable_items() { return items_; }

 private:
  nlohmann::json scalar_;
  bool object_ = false;
  bool array_ = false;
  Entries entries_;
  std::vector<Value> items_;
};

// How deeply arrays and objects may nest in a text that parse() reads. Manifests and settings
// nest a handful of levels; a deeper text is refused, so that every tree the reader gives
// (whose copies, conversions and destruction recurse once per level) stays shallow.
inline constexpr std::size_t kMaxDepth = 128;

// Parses a whole text as one JSON value (RFC 8259: no comments, no trailing commas, nothing
// after the value, UTF-8 only, at most kMaxDepth levels of arrays and objects). The error
// names the line and column.
Result<Value> parse(std::string_view text);

// Parses a text that must hold a JSON object and gives its entries in order, with repeats.
Result<Entries> parse_object_entries(std::string_view text);

// Error texts, in the forms the settings readers share:
//   invalid type: string "abc", expected a boolean
//   unknown field `NAME`, expected one of `a`, `b`
//   duplicate field `KEY`
//   missing field `KEY`
//   unknown variant `VALUE`, expected one of `x`, `y`, `z`
// `expected` is a phrase such as "a boolean" or "a string".
Error invalid_type(const Value& value, std::string_view expected);
Error invalid_type(const nlohmann::json& value, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
Error unknown_field(std::string_view name, std::span<const std::string_view> expected);
Error unknown_variant(std::string_view value, std::span<const std::string_view> expected);
// "`a`, `b`" as the lists above write them: "one of `a`, `b`", "`a`" or "nothing".
std::string expected_list(std::span<const std::string_view> names);

// One field of a record: its main key and the other names that the text form accepts.
struct Field {
  std::string_view key;
  std::initializer_list<std::string_view> aliases = {};
};

enum class UnknownFields { refuse, skip };

// Walks an object's entries against a table of fields. An entry under a key or alias is
// handed to `take` with the field's index in the table; a field met twice (also once under
// its key and once under an alias) fails with the duplicate-field text naming its key; a
// name outside the table fails with the unknown-field text listing every key and alias in
// table order, or is skipped. The first error, in the order of the entries, is the result.
// `seen`, when given, receives one flag per field.
Result<void> read_record(const Entries& entries, std::span<const Field> fields,
                         UnknownFields unknown,
                         const std::function<Result<void>(size_t, const Value&)>& take,
                         std::vector<bool>* seen = nullptr);

// Readers of single values in the same error style.
Result<bool> read_bool(const Value& value);
Result<std::string> read_string(const Value& value);
Result<double> read_f64(const Value& value);
Result<uint64_t> read_u64(const Value& value, uint64_t max, std::string_view expected);

}  // namespace base::json
