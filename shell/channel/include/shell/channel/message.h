// The message format of a page's bridge: its bounds, the call it carries and its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/command_gate.h"

namespace shell::channel {

// Bounds of one message: larger or deeper messages are answered with an error unread.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{4} * 1024 * 1024;
inline constexpr int kMaxNestingDepth = 64;

// One call as a page's bridge sends it. The caller's page, origin, address and frame position
// are those the bridge saw in the sending document; the window and web-view labels are the
// shell's, filled in by the engine glue from the page.
struct ChannelCall {
  std::string command;
  // The arguments as the commands read them: of repeated keys, the last.
  nlohmann::json args = nlohmann::json::object();
  // The arguments' text as the page wrote it, for the facility commands that refuse a key
  // given twice; empty for the program's own commands, and when the call was not read from a
  // message's text.
  std::string args_text;
  CallerInfo caller;
  // The engine's identifier of the page (web view) that the sending frame belongs to, as the
  // web-process extension told the bridge; absent when the extension is not loaded.
  std::optional<std::uint64_t> page_id;
};

// Reads the bridge's message text: the lines "<page>", "<top>" ("1" or "0"), "<origin>",
// "<address>" and "<arguments>" (a JSON object, or null for none), then the command to the
// end of the text. The page is the engine's number of the sending page, or empty. A lone
// surrogate escape in a text (which a page's strings may hold) reads as U+FFFD.
base::Result<ChannelCall> parse_channel_message(std::string_view text);

}  // namespace shell::channel
