// Record readers as rows: each key of a JSON object paired with the reader that sets its
// member, so that a key and its member cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace shell::updater {

template <typename Record>
struct Row {
  base::json::Field field;  // the main key and the aliases the text form accepts
  base::Result<void> (*read)(Record& record, const base::json::Value& value);
};

// Sets `member` from a reader's result, or gives the reader's error.
template <typename T>
base::Result<void> assign(T& member, base::Result<T> read) {
  if (!read) return read.error();
  member = std::move(read).value();
  return base::ok();
}
template <typename T>
base::Result<void> assign(std::optional<T>& member, base::Result<T> read) {
  if (!read) return read.error();
  member = std::move(read).value();
  return base::ok();
}

// Reads an object's entries into `record` by the rows; what happens to other keys, to a
// field met twice and to `seen` is base::json::read_record's.
template <typename Record, size_t N>
base::Result<void> read_rows(const base::json::Value& value, const Row<Record> (&rows)[N],
                             Record& record, base::json::UnknownFields unknown,
                             std::vector<bool>* seen = nullptr) {
  std::array<base::json::Field, N> fields;
  for (size_t i = 0; i < N; ++i) fields[i] = rows[i].field;
  return base::json::read_record(
      value.entries(), fields, unknown,
      [&](size_t i, const base::json::Value& v) { return rows[i].read(record, v); }, seen);
}

// The rows' keys and aliases, in row order, each after `prefix`.
template <typename Record, size_t N>
void append_row_keys(const Row<Record> (&rows)[N], const std::string& prefix,
                     std::vector<std::string>& keys) {
  for (const auto& row : rows) {
    keys.push_back(prefix + std::string(row.field.key));
    for (auto alias : row.field.aliases) keys.push_back(prefix + std::string(alias));
  }
}

// The index of the row whose main key is `key`; the rows must hold it.
template <typename Record, size_t N>
constexpr size_t row_of(const Row<Record> (&rows)[N], std::string_view key) {
  for (size_t i = 0; i < N; ++i) {
    if (rows[i].field.key == key) return i;
  }
  return N;
}

}  // namespace shell::updater
