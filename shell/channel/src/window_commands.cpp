// The commands of the windows and web views that pages call: titles, focus, listing, and new
// windows that pages ask for.
#include "shell/channel/command_registry.h"

namespace shell::channel {

namespace {

// The window a window command acts on: the one named by "label", or the caller's own.
base::Result<std::string> target_label(const ChannelCall& call) {
  auto it = call.args.find("label");
  if (it == call.args.end() || it->is_null()) return call.caller.window_label;
  if (!it->is_string())
    return base::make_error("invalid argument `label` of command `" + call.command +
                            "`: expected a window label");
  return it->get<std::string>();
}

void with_target(const ChannelCall& call, const Invoke::Reply& reply,
                 const std::function<base::Result<void>(const std::string&)>& op) {
  auto label = target_label(call);
  if (!label) return fail(reply, label.message());
  answer(reply, op(label.value()));
}

void get_all_windows(const CommandContext& c) { c.reply(true, c.rt.window_labels()); }

void set_title(const CommandContext& c) {
  auto value = text_argument(c.call, "value");
  if (!value) return fail(c.reply, value.message());
  if (auto fits = check_window_title(value.value()); !fits) return fail(c.reply, fits.message());
  with_target(c.call, c.reply, [&](const std::string& label) {
    return c.rt.set_window_title(label, value.value());
  });
}

void unminimize(const CommandContext& c) {
  with_target(c.call, c.reply,
              [&](const std::string& label) { return c.rt.unminimize_window(label); });
}

void set_focus(const CommandContext& c) {
  with_target(c.call, c.reply,
              [&](const std::string& label) { return c.rt.set_window_focus(label); });
}

void create_webview_window(const CommandContext& c) {
  const ChannelCall& call = c.call;
  // Read as written, so that an argument or option given twice is refused rather than taken
  // from its last place.
  auto written = call.args_text.empty()
                     ? base::Result<base::json::Value>(base::json::Value::from_json(call.args))
                     : base::json::parse(call.args_text, kMaxNestingDepth);
  if (!written) return fail(c.reply, written.message());
  const base::json::Value& args = written.value();
  static const base::json::Field kArgs[] = {{"label"}, {"options"}};
  const base::json::Value* label = nullptr;
  const base::json::Value* options = nullptr;
  auto read = base::json::read_record(args.entries(), kArgs, base::json::UnknownFields::skip,
                                      [&](size_t index, const base::json::Value& value) {
                                        (index == 0 ? label : options) = &value;
                                        return base::ok();
                                      });
  if (!read) return fail(c.reply, read.message());
  if (!label || !label->is_string())
    return fail(c.reply, "invalid argument `label` of command `" + call.command +
                             "`: expected a window label");
  const base::json::Value empty = base::json::Value::make_object();
  const bool local = is_own_page(call.caller.origin);
  auto request = read_page_window_request(label->scalar().get<std::string>(),
                                          !options || options->is_null() ? empty : *options, local,
                                          c.host.display_size());
  if (!request) return fail(c.reply, request.message());
  auto fits = check_new_window(request->label, request->parent,
                               [&](std::string_view open) { return c.rt.has_window(open); });
  if (fits) fits = check_page_window_room(c.host.page_window_count());
  if (!fits) return fail(c.reply, fits.message());
  if (request->parent) request->opener_view = call.caller.webview_label;
  answer(c.reply, c.host.create_page_window(request.value()));
}

}  // namespace

void add_window_commands(CommandRegistry& commands) {
  commands.add("window|get_all_windows", get_all_windows);
  commands.add("window|set_title", set_title);
  commands.add("window|unminimize", unminimize);
  commands.add("window|set_focus", set_focus);
  commands.add("webview|create_webview_window", create_webview_window);
}

}  // namespace shell::channel
