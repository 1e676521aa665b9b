// The registry of facility commands and the answers and readers that commands share.
#include "shell/channel/command_registry.h"

#include <cassert>

namespace shell::channel {

void CommandRegistry::add(std::string key, Command command) {
  [[maybe_unused]] bool added = commands_.emplace(std::move(key), std::move(command)).second;
  assert(added && "a command key is added once");
}

const Command* CommandRegistry::find(std::string_view key) const {
  auto it = commands_.find(key);
  return it == commands_.end() ? nullptr : &it->second;
}

void fail(const Invoke::Reply& reply, std::string message) { reply(false, std::move(message)); }

void answer(const Invoke::Reply& reply, const base::Result<void>& result) {
  if (result)
    reply(true, nullptr);
  else
    fail(reply, result.message());
}

base::Result<std::string> text_argument(const ChannelCall& call, const char* key) {
  return read_text_argument(call.command, key, call.args);
}

std::optional<std::string> optional_text(const ChannelCall& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace shell::channel
