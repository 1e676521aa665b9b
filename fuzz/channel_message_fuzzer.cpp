// Fuzzes the channel's reader of a page's message text. Its promises: the arguments of a call
// are the tree that the general JSON reader makes of their text, and the fuzzer's bytes as the
// arguments of a message are refused only where the general reader refuses them (or they nest
// deeper than the channel's bound), and always when they hold a NUL byte, at which the general
// reader stops reading as if the text ended there; lone surrogate escapes, which the channel
// mends first, are left to the unit tests.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "shell/channel/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const auto check_tree = [](const auto& call) {
    if (!call || call->args_text.empty()) return;
    auto general = nlohmann::json::parse(call->args_text, nullptr, false);
    fuzz::check(general == call->args && general.dump() == call->args.dump(),
                "a call's arguments are what the general reader reads");
  };
  check_tree(shell::channel::parse_channel_message(text));

  std::string args(text);
  std::replace(args.begin(), args.end(), '\n', ' ');
  if (args.find("\\ud") != std::string::npos || args.find("\\uD") != std::string::npos) return 0;
  // A facility command's call keeps its arguments' text, which the tree's check reads.
  auto as_args = shell::channel::parse_channel_message("\n1\no\nu\n" + args + "\nplugin:c");
  check_tree(as_args);
  if (!as_args && as_args.message().find("nested deeper") != std::string::npos) return 0;
  auto general = nlohmann::json::parse(args, nullptr, false);
  const bool general_takes = !general.is_discarded() &&
                             (general.is_object() || general.is_null()) &&
                             args.find('\0') == std::string::npos;
  fuzz::check(bool(as_args) == general_takes, "arguments are refused as the general reader does");
  return 0;
}
