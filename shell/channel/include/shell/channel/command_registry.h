// The facility commands that pages may call, by name: each facility adds its own, and the
// router runs the one that a call names.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"
#include "shell/channel/channel.h"
#include "shell/command_gate.h"
#include "shell/invoke.h"
#include "shell/runtime.h"

namespace shell::channel {

// What a facility command gets for one admitted call. The reply is the call's only answer.
struct CommandContext {
  const AppHandle& app;
  Runtime& rt;
  WindowHost& host;
  const ChannelCall& call;
  const GateDecision& decision;
  const Invoke::Reply& reply;
  // The windows whose pages have a dialog of their own open.
  const std::shared_ptr<std::set<std::string, std::less<>>>& page_dialogs;
};
using Command = std::function<void(const CommandContext&)>;

class CommandRegistry {
 public:
  // Adds the command of `key` ("<facility>|<command>"); a key names one command.
  void add(std::string key, Command command);
  // The command of exactly `key`, or null: a further "|" part makes the text another key.
  const Command* find(std::string_view key) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// The answers and argument readers that commands share.
void fail(const Invoke::Reply& reply, std::string message);
void answer(const Invoke::Reply& reply, const base::Result<void>& result);
// A text argument that the call must have, with the refusal that names the command and key.
base::Result<std::string> text_argument(const ChannelCall& call, const char* key);
// A text argument that the call may have; any other value counts as none.
std::optional<std::string> optional_text(const ChannelCall& call, const char* key);

// The commands of the shell's own facilities: the windows and web views that pages ask for,
// and the application's name and version.
void add_window_commands(CommandRegistry& commands);
void add_app_commands(CommandRegistry& commands);

}  // namespace shell::channel
