// Routing of one call: the gate first, then a facility command by its name or the program's
// own command handler.
#include "shell/channel/channel.h"
#include "shell/channel/command_registry.h"
#include "shell/runtime.h"

namespace shell::channel {

GateDecision DenyAllGate::resolve(std::string_view command, const CallerInfo&) const {
  GateDecision decision;
  if (split_command_key(command).is_facility) {
    decision.route = GateDecision::Route::refused;
    decision.error = command_not_allowed_text(command);
  } else {
    decision.route = GateDecision::Route::app_handler;
  }
  return decision;
}

Router::Router(AppHandle app, CommandHandler handler, std::shared_ptr<const CommandGate> gate,
               WindowHost& windows, const CommandRegistry& commands)
    : app_(std::move(app)),
      handler_(std::move(handler)),
      gate_(gate ? std::move(gate) : std::make_shared<DenyAllGate>()),
      windows_(windows),
      commands_(commands),
      page_dialogs_(std::make_shared<std::set<std::string, std::less<>>>()) {}

void Router::handle(ChannelCall call, Invoke::Reply deliver) {
  Invoke::Reply reply = answer_once(std::move(deliver));
  GateDecision decision = gate_->resolve(call.command, call.caller);
  switch (decision.route) {
    case GateDecision::Route::refused:
      return fail(reply,
                  decision.error.empty() ? command_not_allowed_text(call.command) : decision.error);
    case GateDecision::Route::facility:
      return run_facility_command(call, decision, reply);
    case GateDecision::Route::app_handler:
      break;
  }
  Invoke invoke(call.command, std::move(call.args), Webview{app_, call.caller.webview_label},
                std::move(reply));
  bool handled = handler_ && handler_(invoke);
  // An unhandled call is answered here; a handled one answers itself, now or later (the
  // call's own destructor answers one that is dropped unanswered).
  if (!handled && !invoke.answered()) invoke.reject(command_not_found_text(invoke.command()));
}

void Router::run_facility_command(const ChannelCall& call, const GateDecision& decision,
                                  const Invoke::Reply& reply) {
  const CommandKey key = split_command_key(call.command);
  if (!key.is_facility) return fail(reply, command_not_found_text(call.command));
  const Command* command = commands_.find(call.command.substr(kFacilityPrefix.size()));
  if (!command) return fail(reply, command_not_found_text(key.command));
  (*command)(CommandContext{app_, app_.runtime(), windows_, call, decision, reply, page_dialogs_});
}

}  // namespace shell::channel
