// Routing of one call: the gate first, then a facility command of the shell or the
// program's own command handler.
#include <functional>
#include <map>

#include "shell/channel/channel.h"
#include "shell/runtime.h"

namespace shell::channel {

namespace {

constexpr std::string_view kFacilityPrefix = "plugin:";

struct FacilityCommand {
  std::string facility;
  std::string name;
};

// "plugin:" and the facility's name up to the first "|", then the command's name up to the
// next "|" or the end.
FacilityCommand split_facility_command(std::string_view command) {
  std::string_view rest = command.substr(kFacilityPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {std::string(rest), ""};
  std::string_view name = rest.substr(bar + 1);
  return {std::string(rest.substr(0, bar)), std::string(name.substr(0, name.find('|')))};
}

void fail(const Invoke::Reply& reply, std::string message) { reply(false, std::move(message)); }

void answer(const Invoke::Reply& reply, const base::Result<void>& result) {
  if (result) reply(true, nullptr);
  else fail(reply, result.message());
}

// The window a window command acts on: the one named by "label", or the caller's own.
base::Result<std::string> target_label(const ChannelCall& call) {
  auto it = call.args.find("label");
  if (it == call.args.end() || it->is_null()) return call.caller.window_label;
  if (!it->is_string())
    return base::make_error("invalid argument `label` of command `" + call.command +
                            "`: expected a window label");
  return it->get<std::string>();
}

using Command = std::function<void(Runtime&, WindowHost&, const ChannelCall&, const Invoke::Reply&)>;

void with_target(const ChannelCall& call, const Invoke::Reply& reply,
                 const std::function<base::Result<void>(const std::string&)>& op) {
  auto label = target_label(call);
  if (!label) return fail(reply, label.message());
  answer(reply, op(label.value()));
}

const std::map<std::string, Command, std::less<>>& facility_commands() {
  static const std::map<std::string, Command, std::less<>> commands = {
      {"window|get_all_windows",
       [](Runtime& rt, WindowHost&, const ChannelCall&, const Invoke::Reply& reply) {
         reply(true, rt.window_labels());
       }},
      {"window|set_title",
       [](Runtime& rt, WindowHost&, const ChannelCall& call, const Invoke::Reply& reply) {
         auto value = call.args.find("value");
         if (value == call.args.end() || !value->is_string())
           return fail(reply, "invalid argument `value` of command `" + call.command +
                                  "`: expected a text");
         with_target(call, reply, [&](const std::string& label) {
           return rt.set_window_title(label, value->get<std::string>());
         });
       }},
      {"window|unminimize",
       [](Runtime& rt, WindowHost&, const ChannelCall& call, const Invoke::Reply& reply) {
         with_target(call, reply, [&](const std::string& label) { return rt.unminimize_window(label); });
       }},
      {"window|set_focus",
       [](Runtime& rt, WindowHost&, const ChannelCall& call, const Invoke::Reply& reply) {
         with_target(call, reply, [&](const std::string& label) { return rt.set_window_focus(label); });
       }},
      {"webview|create_webview_window",
       [](Runtime& rt, WindowHost& host, const ChannelCall& call, const Invoke::Reply& reply) {
         auto label = call.args.find("label");
         if (label == call.args.end() || !label->is_string())
           return fail(reply, "invalid argument `label` of command `" + call.command +
                                  "`: expected a window label");
         auto options = call.args.find("options");
         const nlohmann::json empty = nlohmann::json::object();
         const bool local = call.caller.origin == kAssetOrigin;
         auto request = read_page_window_request(
             label->get<std::string>(),
             options == call.args.end() || options->is_null() ? empty : *options, local,
             host.display_size());
         if (!request) return fail(reply, request.message());
         if (rt.has_window(request->label))
           return fail(reply, "a window with the label `" + request->label + "` already exists");
         if (request->parent && !rt.has_window(*request->parent))
           return fail(reply, "the parent window `" + *request->parent + "` does not exist");
         answer(reply, host.create_page_window(request.value()));
       }},
      {"app|version",
       [](Runtime& rt, WindowHost&, const ChannelCall&, const Invoke::Reply& reply) {
         reply(true, rt.context().config.appVersion);
       }},
      {"app|name",
       [](Runtime& rt, WindowHost&, const ChannelCall&, const Invoke::Reply& reply) {
         reply(true, rt.context().package_identity.product_name);
       }},
  };
  return commands;
}

}  // namespace

GateDecision DenyAllGate::resolve(std::string_view command, const CallerInfo&) const {
  GateDecision decision;
  if (command.substr(0, kFacilityPrefix.size()) == kFacilityPrefix) {
    decision.route = GateDecision::Route::refused;
    decision.error = "Command " + std::string(command) + " not allowed by ACL";
  } else {
    decision.route = GateDecision::Route::app_handler;
  }
  return decision;
}

Router::Router(AppHandle app, CommandHandler handler, std::shared_ptr<const CommandGate> gate,
               WindowHost& windows)
    : app_(std::move(app)),
      handler_(std::move(handler)),
      gate_(gate ? std::move(gate) : std::make_shared<DenyAllGate>()),
      windows_(windows) {}

void Router::handle(ChannelCall call, Invoke::Reply reply) {
  GateDecision decision = gate_->resolve(call.command, call.caller);
  switch (decision.route) {
    case GateDecision::Route::refused:
      return fail(reply, decision.error.empty()
                             ? "Command " + call.command + " not allowed by ACL"
                             : decision.error);
    case GateDecision::Route::facility:
      return run_facility_command(call, reply);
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

void Router::run_facility_command(const ChannelCall& call, const Invoke::Reply& reply) {
  if (call.command.substr(0, kFacilityPrefix.size()) != kFacilityPrefix)
    return fail(reply, command_not_found_text(call.command));
  FacilityCommand parts = split_facility_command(call.command);
  const auto& commands = facility_commands();
  // Only the exact key names a command: a further "|" part makes the text another key.
  auto it = commands.find(call.command.substr(kFacilityPrefix.size()));
  if (it == commands.end()) return fail(reply, command_not_found_text(parts.name));
  it->second(app_.runtime(), windows_, call, reply);
}

}  // namespace shell::channel
