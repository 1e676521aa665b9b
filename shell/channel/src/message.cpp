// Reading one message of a page's bridge: bounded in size and depth, strict in its shape.
#include <optional>

#include "shell/channel/channel.h"

namespace shell::channel {

namespace {

base::Result<std::string> text_field(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string())
    return base::make_error(std::string("the message's `") + key + "` is not a text");
  return it->get<std::string>();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escaped_unit(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int digit = hex_value(text[i]);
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

}  // namespace

base::Result<ChannelCall> parse_channel_message(std::string_view original) {
  if (original.size() > kMaxMessageBytes)
    return base::make_error("the message is larger than " + std::to_string(kMaxMessageBytes) +
                            " bytes");
  std::optional<std::string> mended = mend_lone_surrogates(original);
  std::string_view text = mended ? std::string_view(*mended) : original;
  // The strict reader keeps repeated keys, which the window request refuses; it stops a deep
  // message before the tree holds anything deeper than the channel's bound.
  bool too_deep = false;
  auto parsed = base::json::parse(text, kMaxNestingDepth, &too_deep);
  if (!parsed) {
    if (too_deep)
      return base::make_error("the message is nested deeper than " +
                              std::to_string(kMaxNestingDepth) + " levels");
    return base::make_error("the message is not valid JSON");
  }
  const nlohmann::json message = parsed->to_json();
  if (!message.is_object()) return base::make_error("the message is not a JSON object");

  ChannelCall call;
  auto command = text_field(message, "cmd");
  if (!command) return command.error();
  if (command->empty()) return base::make_error("the message names no command");
  call.command = std::move(command.value());

  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) return base::make_error("the message's `args` is not an object");
    call.args = *it;
    // The entry that the plain form took: the last of repeated keys.
    auto& entries = parsed->mutable_entries();
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      if (e->first == "args") {
        call.written_args = std::move(e->second);
        break;
      }
    }
  }
  auto origin = text_field(message, "origin");
  if (!origin) return origin.error();
  call.caller.origin = std::move(origin.value());
  auto href = text_field(message, "href");
  if (!href) return href.error();
  call.caller.page_url = std::move(href.value());
  auto top = message.find("top");
  if (top == message.end() || !top->is_boolean())
    return base::make_error("the message's `top` is not a boolean");
  call.caller.top_frame = top->get<bool>();
  if (auto it = message.find("view"); it != message.end() && !it->is_null()) {
    if (!it->is_string()) return base::make_error("the message's `view` is not a text");
    call.claimed_view = it->get<std::string>();
  }
  return call;
}

}  // namespace shell::channel
