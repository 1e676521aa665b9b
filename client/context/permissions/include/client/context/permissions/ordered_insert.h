// Insertion into the permission data's ordered maps: a repeated key keeps its stored text and
// hands the value it replaces back to the caller.
#pragma once

#include <map>
#include <optional>
#include <utility>

namespace client::permissions {

// Inserts `value` under `key`. When the key is already present, the new value takes the old
// one's place, the stored key stays as it was, and the old value is returned.
template <class Key, class Value, class Compare, class Alloc>
std::optional<Value> ordered_insert(std::map<Key, Value, Compare, Alloc>& map, Key key,
                                    Value value) {
  auto [it, inserted] = map.try_emplace(std::move(key), std::move(value));
  if (inserted) return std::nullopt;
  // try_emplace left `value` untouched because the key was present.
  std::optional<Value> previous(std::move(it->second));
  it->second = std::move(value);
  return previous;
}

}  // namespace client::permissions
