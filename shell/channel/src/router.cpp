// Routing of one call: the gate first, then a facility command of the shell or the
// program's own command handler.
#include "shell/channel/router.h"

#include <functional>
#include <map>

#include "shell/channel/frames.h"
#include "shell/channel/gate.h"
#include "shell/channel/reply.h"
#include "shell/channel/window_request.h"
#include "shell/dialog.h"
#include "shell/process.h"
#include "shell/runtime.h"

namespace shell::channel {

namespace {

void fail(const Invoke::Reply& reply, std::string message) { reply(false, std::move(message)); }

void answer(const Invoke::Reply& reply, const base::Result<void>& result) {
  if (result)
    reply(true, nullptr);
  else
    fail(reply, result.message());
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

struct CommandContext {
  const AppHandle& app;
  Runtime& rt;
  WindowHost& host;
  const ChannelCall& call;
  const GateDecision& decision;
  const Invoke::Reply& reply;
  const std::shared_ptr<std::set<std::string, std::less<>>>& page_dialogs;
};
using Command = std::function<void(const CommandContext&)>;

void with_target(const ChannelCall& call, const Invoke::Reply& reply,
                 const std::function<base::Result<void>(const std::string&)>& op) {
  auto label = target_label(call);
  if (!label) return fail(reply, label.message());
  answer(reply, op(label.value()));
}

// Addresses the system may open from a page: never a file, a program or another scheme.
bool is_openable_address(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"})
    if (url.substr(0, scheme.size()) == scheme) return true;
  return false;
}

base::Result<void> open_with_system(Runtime& rt, const std::string& url) {
  ProcessCommand command{kDefaultProgramOpener, {url}};
  return rt.spawn_process(command);
}

base::Result<std::string> text_argument(const ChannelCall& call, const char* key) {
  return read_text_argument(call.command, key, call.args);
}

std::optional<std::string> optional_text(const ChannelCall& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Shows a message dialog for a page without waiting on any thread: the answer comes back to
// the call when the user gives it. A window's pages have at most one dialog open at a time,
// so that a page cannot pile dialogs up in front of the user or of the program's own.
void show_dialog_for_page(const CommandContext& c, bool with_choice, bool yes_no) {
  auto message = text_argument(c.call, "message");
  if (!message) return fail(c.reply, message.message());
  const std::string& window = c.call.caller.window_label;
  if (c.page_dialogs->count(window))
    return fail(c.reply,
                "a dialog of this window's page is open already: a page may show one at a time");
  MessageDialog dialog = new_message_dialog(get_dialog_state(c.app), message.value());
  if (auto title = optional_text(c.call, "title")) dialog.title = *title;
  if (auto kind = optional_text(c.call, "kind")) {
    if (*kind == "warning")
      dialog.kind = MessageDialogKind::warning;
    else if (*kind == "error")
      dialog.kind = MessageDialogKind::error;
  }
  if (with_choice) {
    auto ok_label = optional_text(c.call, "okLabel");
    auto cancel_label = optional_text(c.call, "cancelLabel");
    if (ok_label || cancel_label) {
      dialog.buttons.kind = MessageDialogButtons::Kind::ok_cancel_custom;
      dialog.buttons.accept_label = ok_label.value_or(yes_no ? "Yes" : "OK");
      dialog.buttons.decline_label = cancel_label.value_or(yes_no ? "No" : "Cancel");
    } else {
      dialog.buttons.kind =
          yes_no ? MessageDialogButtons::Kind::yes_no : MessageDialogButtons::Kind::ok_cancel;
    }
  }
  dialog.parent = window;
  c.page_dialogs->insert(window);
  c.host.show_page_dialog(
      dialog, [open = c.page_dialogs, window, reply = c.reply, with_choice](bool answer) {
        open->erase(window);
        reply(true, with_choice ? nlohmann::json(answer) : nlohmann::json(nullptr));
      });
}

const std::map<std::string, Command, std::less<>>& facility_commands() {
  static const std::map<std::string, Command, std::less<>> commands = {
      {"window|get_all_windows",
       [](const CommandContext& c) {
         auto& rt = c.rt;
         auto& reply = c.reply;
         reply(true, rt.window_labels());
       }},
      {"window|set_title",
       [](const CommandContext& c) {
         auto& rt = c.rt;
         auto& call = c.call;
         auto& reply = c.reply;
         auto value = text_argument(call, "value");
         if (!value) return fail(reply, value.message());
         if (auto fits = check_window_title(value.value()); !fits)
           return fail(reply, fits.message());
         with_target(call, reply, [&](const std::string& label) {
           return rt.set_window_title(label, value.value());
         });
       }},
      {"window|unminimize",
       [](const CommandContext& c) {
         auto& rt = c.rt;
         auto& call = c.call;
         auto& reply = c.reply;
         with_target(call, reply,
                     [&](const std::string& label) { return rt.unminimize_window(label); });
       }},
      {"window|set_focus",
       [](const CommandContext& c) {
         auto& rt = c.rt;
         auto& call = c.call;
         auto& reply = c.reply;
         with_target(call, reply,
                     [&](const std::string& label) { return rt.set_window_focus(label); });
       }},
      {"webview|create_webview_window",
       [](const CommandContext& c) {
         auto& rt = c.rt;
         auto& host = c.host;
         auto& call = c.call;
         auto& reply = c.reply;
         // Read as written, so that an argument or option given twice is refused rather
         // than taken from its last place.
         auto written =
             call.args_text.empty()
                 ? base::Result<base::json::Value>(base::json::Value::from_json(call.args))
                 : base::json::parse(call.args_text, kMaxNestingDepth);
         if (!written) return fail(reply, written.message());
         const base::json::Value& args = written.value();
         static const base::json::Field kArgs[] = {{"label"}, {"options"}};
         const base::json::Value* label = nullptr;
         const base::json::Value* options = nullptr;
         auto read = base::json::read_record(args.entries(), kArgs, base::json::UnknownFields::skip,
                                             [&](size_t index, const base::json::Value& value) {
                                               (index == 0 ? label : options) = &value;
                                               return base::ok();
                                             });
         if (!read) return fail(reply, read.message());
         if (!label || !label->is_string())
           return fail(reply, "invalid argument `label` of command `" + call.command +
                                  "`: expected a window label");
         const base::json::Value empty = base::json::Value::make_object();
         const bool local = is_own_page(call.caller.origin);
         auto request = read_page_window_request(label->scalar().get<std::string>(),
                                                 !options || options->is_null() ? empty : *options,
                                                 local, host.display_size());
         if (!request) return fail(reply, request.message());
         auto fits = check_new_window(request->label, request->parent,
                                      [&](std::string_view open) { return rt.has_window(open); });
         if (fits) fits = check_page_window_room(host.page_window_count());
         if (!fits) return fail(reply, fits.message());
         if (request->parent) request->opener_view = call.caller.webview_label;
         answer(reply, host.create_page_window(request.value()));
       }},
      {"app|version",
       [](const CommandContext& c) {
         auto& rt = c.rt;
         auto& reply = c.reply;
         reply(true, rt.context().config.appVersion);
       }},
      {"app|name",
       [](const CommandContext& c) {
         auto& rt = c.rt;
         auto& reply = c.reply;
         reply(true, rt.context().package_identity.product_name);
       }},
      {"opener|open_url",
       [](const CommandContext& c) {
         auto url = text_argument(c.call, "url");
         if (!url) return fail(c.reply, url.message());
         auto with = optional_text(c.call, "with");
         std::string refusal = "Not allowed to open url " + url.value();
         if (with) refusal += " with " + *with;
         // The opener's scope is the gate's, which converts it once and keeps it.
         if (!c.decision.scopes) return fail(c.reply, refusal);
         auto allowed = c.decision.scopes->check_open_url(url.value(), with);
         if (!allowed) return fail(c.reply, allowed.message());
         // Whatever a scope admits, pages never name a program, and the system opens only
         // web, mail and phone addresses for them.
         if (with || !is_openable_address(url.value())) return fail(c.reply, refusal);
         answer(c.reply, open_with_system(c.rt, url.value()));
       }},
      {"shell|open",
       [](const CommandContext& c) {
         auto path = text_argument(c.call, "path");
         if (!path) return fail(c.reply, path.message());
         if (auto with = optional_text(c.call, "with"))
           return fail(c.reply, "opening with a named program is not allowed");
         if (!is_openable_address(path.value()))
           return fail(c.reply, "only http, https, mailto and tel addresses may be opened");
         answer(c.reply, open_with_system(c.rt, path.value()));
       }},
      {"dialog|message", [](const CommandContext& c) { show_dialog_for_page(c, false, false); }},
      {"dialog|confirm", [](const CommandContext& c) { show_dialog_for_page(c, true, false); }},
      {"dialog|ask", [](const CommandContext& c) { show_dialog_for_page(c, true, true); }},
  };
  return commands;
}

}  // namespace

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
               WindowHost& windows)
    : app_(std::move(app)),
      handler_(std::move(handler)),
      gate_(gate ? std::move(gate) : std::make_shared<DenyAllGate>()),
      windows_(windows),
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
  const auto& commands = facility_commands();
  // Only the exact key names a command: a further "|" part makes the text another key.
  auto it = commands.find(call.command.substr(kFacilityPrefix.size()));
  if (it == commands.end()) return fail(reply, command_not_found_text(key.command));
  it->second(CommandContext{app_, app_.runtime(), windows_, call, decision, reply, page_dialogs_});
}

}  // namespace shell::channel
