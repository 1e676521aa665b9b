// Records read from JSON objects through rows: each row pairs a key (and its aliases) with the
// reader that stores the value in the record's member.
//
// A table of rows is the whole description of a record's text form:
//
//   const Row<Point> kPointRows[] = {
//       {{"x"}, into<&Point::x, read_f64>, Need::required},
//       {{"label", {"name"}}, into<&Point::label, nullable<read_string>>},
//   };
//   Point point;
//   auto read = read_rows(object.entries(), kPointRows, point);
//
// `into` checks at compile time that the reader yields exactly the member's type, so a row can
// pair its key only with a member that its reader fits. A row whose value needs more than one
// member, or a check across fields, names a function of its own with the same signature.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace base::json {

// Reads one value into its member of the record.
template <class Record>
using RowReader = Result<void> (*)(const Value&, Record&);

// Whether a record read without the row's key fails with the missing-field text.
enum class Need { optional, required };

template <class Record>
struct Row {
  Field field;  // the key and the other names of the text form
  RowReader<Record> read;
  Need need = Need::optional;
};

namespace rows_detail {

template <class>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Record = C;
  using Type = M;
};

template <class>
struct ResultOf;
template <class T>
struct ResultOf<Result<T>> {
  using Type = T;
};

// The type that a value reader (a function from a Value to a Result) yields.
template <auto Read>
using ReadType = typename ResultOf<decltype(Read(std::declval<const Value&>()))>::Type;

}  // namespace rows_detail

// The row reader that stores what `Read` yields in `Member`.
template <auto Member, auto Read>
Result<void> into(const Value& value,
                  typename rows_detail::MemberOf<decltype(Member)>::Record& record) {
  using Type = typename rows_detail::MemberOf<decltype(Member)>::Type;
  static_assert(std::is_same_v<rows_detail::ReadType<Read>, Type>,
                "the row's reader yields another type than its member holds");
  auto read = Read(value);
  if (!read) return read.error();
  record.*Member = std::move(read).value();
  return ok();
}

// A value reader for optional members: null gives absent, anything else goes to `Read`.
template <auto Read>
Result<std::optional<rows_detail::ReadType<Read>>> nullable(const Value& value) {
  if (value.is_null()) return std::optional<rows_detail::ReadType<Read>>();
  auto read = Read(value);
  if (!read) return read.error();
  return std::optional<rows_detail::ReadType<Read>>(std::move(read).value());
}

// A value reader for lists: an array whose every element `Read` takes.
template <auto Read>
Result<std::vector<rows_detail::ReadType<Read>>> list(const Value& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<rows_detail::ReadType<Read>> items;
  for (const auto& item : value.items()) {
    auto read = Read(item);
    if (!read) return read.error();
    items.push_back(std::move(read).value());
  }
  return items;
}

// The fields of a table of rows, in row order, as the record reader and its error texts take
// them.
template <class Record>
std::vector<Field> fields_of(std::type_identity_t<std::span<const Row<Record>>> rows) {
  std::vector<Field> fields;
  fields.reserve(rows.size());
  for (const auto& row : rows) fields.push_back(row.field);
  return fields;
}

// The keys and aliases of a table of rows, in row order, each after `prefix`, as a reader lists
// the names it takes.
template <class Record>
std::vector<std::string> names_of(std::type_identity_t<std::span<const Row<Record>>> rows,
                                  std::string_view prefix = {}) {
  std::vector<std::string> names;
  for (const auto& row : rows) {
    names.push_back(std::string(prefix) + std::string(row.field.key));
    for (auto alias : row.field.aliases) names.push_back(std::string(prefix) + std::string(alias));
  }
  return names;
}

// Reads an object's entries into `record` (which holds the defaults beforehand) through the
// rows, with the errors of `read_record`; then a required row that was not given fails with
// the missing-field text. `failed_row`, when given, receives the index of the row whose reader
// failed, so that a caller can tell where.
template <class Record>
Result<void> read_rows(const Entries& entries,
                       std::type_identity_t<std::span<const Row<Record>>> rows, Record& record,
                       UnknownFields unknown = UnknownFields::refuse,
                       size_t* failed_row = nullptr) {
  std::vector<bool> seen;
  auto read = read_record(
      entries, fields_of<Record>(rows), unknown,
      [&](size_t index, const Value& value) {
        auto stored = rows[index].read(value, record);
        if (!stored && failed_row) *failed_row = index;
        return stored;
      },
      &seen);
  if (!read) return read;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].need == Need::required && !seen[i]) return missing_field(rows[i].field.key);
  }
  return ok();
}

// Reads a whole record from a value that must be an object (else the invalid-type text with
// `expected`, such as "a map"), starting from the record's defaults.
template <class Record>
Result<Record> read_object(const Value& value, std::span<const Row<Record>> rows,
                           std::string_view expected,
                           UnknownFields unknown = UnknownFields::refuse) {
  if (!value.is_object()) return invalid_type(value, expected);
  Record record{};
  auto read = read_rows(value.entries(), rows, record, unknown);
  if (!read) return read.error();
  return record;
}

template <class Record, size_t N>
Result<Record> read_object(const Value& value, const Row<Record> (&rows)[N],
                           std::string_view expected,
                           UnknownFields unknown = UnknownFields::refuse) {
  return read_object(value, std::span<const Row<Record>>(rows), expected, unknown);
}

}  // namespace base::json
