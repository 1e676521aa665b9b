// A reply's text, written in one pass into the string that the engine sends: every call's
// answer is written, and the general writer's adapters and character-wise escaping cost more
// than the rest of a small reply together.
#include <charconv>

#include "json_tree.h"
#include "shell/channel/message.h"
#include "shell/channel/reply.h"

namespace shell::channel {

namespace {

constexpr nlohmann::json::error_handler_t kReplace = nlohmann::json::error_handler_t::replace;

template <class Number>
void append_number(std::string& out, Number number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

void append_escaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  switch (c) {
    case '"':
      out += '"';
      return;
    case '\\':
      out += '\\';
      return;
    case '\b':
      out += 'b';
      return;
    case '\f':
      out += 'f';
      return;
    case '\n':
      out += 'n';
      return;
    case '\r':
      out += 'r';
      return;
    case '\t':
      out += 't';
      return;
    default:
      out += "u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

void append_string(std::string& out, const std::string& text) {
  const size_t start = out.size();
  out += '"';
  size_t at = 0;
  while (at < text.size()) {
    size_t run = at;
    while (run < text.size()) {
      const auto c = static_cast<unsigned char>(text[run]);
      if (c < 0x20 || c == '"' || c == '\\') break;
      if (c >= 0x80) {
        const size_t length = utf8_sequence_length(std::string_view(text).substr(run));
        if (length == 0) {
          // Text that is not UTF-8 is rare: the general writer's replacement is the rule.
          out.resize(start);
          out += nlohmann::json(text).dump(-1, ' ', false, kReplace);
          return;
        }
        run += length;
      } else {
        ++run;
      }
    }
    out.append(text, at, run - at);
    if (run == text.size()) break;
    append_escaped(out, static_cast<unsigned char>(text[run]));
    at = run + 1;
  }
  out += '"';
}

}  // namespace

void append_json_text(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.get_ref<const nlohmann::json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_json_text(out, item);
      }
      out += '}';
      return;
    }
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value.get_ref<const nlohmann::json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_text(out, item);
      }
      out += ']';
      return;
    }
    case Type::string:
      return append_string(out, value.get_ref<const std::string&>());
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Type::null:
      out += "null";
      return;
    case Type::number_integer:
      return append_number(out, value.get<std::int64_t>());
    case Type::number_unsigned:
      return append_number(out, value.get<std::uint64_t>());
    default:
      // Doubles, binary values and the rest: the general writer's form, which pages expect.
      out += value.dump(-1, ' ', false, kReplace);
  }
}

namespace {

// Containers are emptied from the innermost out, so that the library's destruction, which
// moves every value of a container it destroys through a heap stack of its own, finds each
// empty. Below the depth bound the rest is left to the library, which needs no call stack.
void release_below(nlohmann::json& value, int depth_left) {
  if (depth_left == 0) return;
  if (value.is_object()) {
    auto& object = value.get_ref<nlohmann::json::object_t&>();
    for (auto& [key, item] : object)
      if (item.is_structured()) release_below(item, depth_left - 1);
    object.clear();
  } else if (value.is_array()) {
    auto& array = value.get_ref<nlohmann::json::array_t&>();
    for (auto& item : array)
      if (item.is_structured()) release_below(item, depth_left - 1);
    array.clear();
  }
}

}  // namespace

void release_json(nlohmann::json& value) {
  release_below(value, kMaxNestingDepth);
  value = nullptr;
}

std::string reply_text(bool ok, const nlohmann::json& value) {
  std::string text;
  // Room for most replies at once, rather than a growth step every few characters.
  text.reserve(256);
  text += ok ? R"({"ok":true,"value":)" : R"({"ok":false,"value":)";
  append_json_text(text, value);
  text += '}';
  return text;
}

}  // namespace shell::channel
