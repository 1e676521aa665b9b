// A strict reader of JSON text straight into the tree that commands read.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace shell::channel {

// Reads `text` as one JSON value (RFC 8259: no comments, no trailing commas, nothing after the
// value but white space; a byte order mark before it is skipped), into the tree that
// nlohmann::json::parse makes of it: of repeated keys the last, integers that fit as unsigned
// or signed, other numbers as doubles. Nothing for a text that nlohmann::json::parse refuses,
// and nothing for one that nests more than `max_depth` arrays and objects.
std::optional<nlohmann::json> read_json_tree(std::string_view text, int max_depth);

// The length of the well-formed UTF-8 sequence at the start of `text` when its first byte is
// 0x80 or more, else 0 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text);

}  // namespace shell::channel
