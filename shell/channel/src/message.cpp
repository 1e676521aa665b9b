// Reading one message of a page's bridge: bounded in size and depth, strict in its shape.
#include "shell/channel/message.h"

#include <charconv>
#include <optional>

#include "base/ascii.h"
#include "json_tree.h"

namespace shell::channel {

namespace {

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escaped_unit(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int digit = base::hex_digit_value(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// JavaScript strings may hold lone surrogates, which JSON.stringify writes as escapes and a
// strict JSON reader refuses; each becomes U+FFFD, as a browser does when it encodes such a
// string. A backslash occurs only inside strings in JSON, so no string tracking is needed.
std::optional<std::string> mend_lone_surrogates(std::string_view text) {
  std::optional<std::string> out;
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    int unit = escaped_unit(text, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      ++i;  // the escaped character, whatever it is, is not an escape of its own
      continue;
    }
    if (unit < 0xDC00) {
      int next = escaped_unit(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;
        continue;
      }
    }
    if (!out) out.emplace();
    out->append(text.substr(copied, i - copied)).append("\\ufffd");
    copied = i + 6;
    i += 5;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

// What one pass over a JSON text that the reader refused finds out: whether it nests deeper
// than the channel's bound (outside strings), and whether a string holds an escaped surrogate
// half, which the reader refuses when it stands alone.
struct Scan {
  bool too_deep = false;
  bool surrogate_escape = false;
};

Scan scan_json(std::string_view text) {
  Scan scan;
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
      } else if (c == '\\' && i + 1 < text.size()) {
        if (text[i + 1] == 'u' && i + 2 < text.size() && (text[i + 2] | 0x20) == 'd')
          scan.surrogate_escape = true;
        ++i;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNestingDepth) {
        scan.too_deep = true;
        return scan;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return scan;
}

// The next line of the message, or nothing when no line break is left.
std::optional<std::string_view> next_line(std::string_view text, size_t& at) {
  size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(at, end - at);
  at = end + 1;
  return line;
}

base::Error not_a_call() { return base::make_error("the message is not a call of the bridge"); }

}  // namespace

base::Result<ChannelCall> parse_channel_message(std::string_view text) {
  if (text.size() > kMaxMessageBytes)
    return base::make_error("the message is larger than " + std::to_string(kMaxMessageBytes) +
                            " bytes");
  size_t at = 0;
  std::optional<std::string_view> lines[5];
  for (auto& line : lines)
    if (!(line = next_line(text, at))) return not_a_call();
  const std::string_view page = *lines[0], top = *lines[1], args = *lines[4];

  ChannelCall call;
  if (!page.empty()) {
    std::uint64_t id = 0;
    auto [end, error] = std::from_chars(page.data(), page.data() + page.size(), id);
    if (error != std::errc() || end != page.data() + page.size()) return not_a_call();
    call.page_id = id;
  }
  if (top != "1" && top != "0") return not_a_call();
  call.caller.top_frame = top == "1";
  call.caller.origin = *lines[2];
  call.caller.page_url = *lines[3];
  call.command = text.substr(at);
  if (call.command.empty()) return base::make_error("the message names no command");

  // Most arguments read at once. Only a text that the reader refuses is scanned, to tell a
  // text nested too deep from one that is not JSON, and to read one again with its lone
  // surrogates mended: the reader takes no text that nests too deep or holds one.
  std::optional<std::string> mended;
  std::optional<nlohmann::json> parsed = read_json_tree(args, kMaxNestingDepth);
  if (!parsed) {
    const Scan scan = scan_json(args);
    if (scan.too_deep)
      return base::make_error("the message is nested deeper than " +
                              std::to_string(kMaxNestingDepth) + " levels");
    if (scan.surrogate_escape) mended = mend_lone_surrogates(args);
    if (mended) parsed = read_json_tree(*mended, kMaxNestingDepth);
    if (!parsed) return base::make_error("the message is not valid JSON");
  }
  const std::string_view read = mended ? std::string_view(*mended) : args;
  if (!parsed->is_null()) {
    if (!parsed->is_object()) return base::make_error("the message's `args` is not an object");
    call.args = std::move(*parsed);
    // Only facility commands read the text; the program's own handler gets the tree alone.
    if (split_command_key(call.command).is_facility) call.args_text = read;
  }
  return call;
}

}  // namespace shell::channel
