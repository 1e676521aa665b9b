// Routing of a page's calls: the command gate first, then a facility command by its name or
// the program's own command handler.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "shell/app.h"
#include "shell/channel/message.h"
#include "shell/channel/window_host.h"
#include "shell/command_gate.h"
#include "shell/invoke.h"

namespace shell::channel {

class CommandRegistry;  // shell/channel/command_registry.h

// Routes calls for one application: an admitted facility command to the one of its name in
// `commands`, which must outlive the router. `handle` runs on the UI thread; the reply is called
// exactly once, possibly after `handle` returned and possibly from another thread.
class Router {
 public:
  Router(AppHandle app, CommandHandler handler, std::shared_ptr<const CommandGate> gate,
         WindowHost& windows, const CommandRegistry& commands);

  void handle(ChannelCall call, Invoke::Reply reply);

 private:
  void run_facility_command(const ChannelCall& call, const GateDecision& decision,
                            const Invoke::Reply& reply);

  AppHandle app_;
  CommandHandler handler_;
  std::shared_ptr<const CommandGate> gate_;
  WindowHost& windows_;
  const CommandRegistry& commands_;
  // The windows whose pages have a dialog of their own open; shared with the dialogs' answers,
  // which may come after the router has gone.
  std::shared_ptr<std::set<std::string, std::less<>>> page_dialogs_;
};

}  // namespace shell::channel
