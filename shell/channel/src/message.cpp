// Reading one message of a page's bridge: bounded in size and depth, strict in its shape.
#include <stdexcept>

#include "shell/channel/channel.h"

namespace shell::channel {

namespace {

struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("too deep") {}
};

base::Result<std::string> text_field(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string())
    return base::make_error(std::string("the message's `") + key + "` is not a text");
  return it->get<std::string>();
}

}  // namespace

base::Result<ChannelCall> parse_channel_message(std::string_view text) {
  if (text.size() > kMaxMessageBytes)
    return base::make_error("the message is larger than " + std::to_string(kMaxMessageBytes) +
                            " bytes");
  nlohmann::json message;
  try {
    // The callback sees every nesting level as it opens, so a deep message is stopped
    // before it is built.
    message =
        nlohmann::json::parse(text.begin(), text.end(),
                              [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
                                if ((event == nlohmann::json::parse_event_t::object_start ||
                                     event == nlohmann::json::parse_event_t::array_start) &&
                                    depth >= kMaxNestingDepth)
                                  throw TooDeep();
                                return true;
                              });
  } catch (const TooDeep&) {
    return base::make_error("the message is nested deeper than " +
                            std::to_string(kMaxNestingDepth) + " levels");
  } catch (const nlohmann::json::exception&) {
    return base::make_error("the message is not valid JSON");
  }
  if (!message.is_object()) return base::make_error("the message is not a JSON object");

  ChannelCall call;
  auto command = text_field(message, "cmd");
  if (!command) return command.error();
  if (command->empty()) return base::make_error("the message names no command");
  call.command = std::move(command.value());

  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) return base::make_error("the message's `args` is not an object");
    call.args = std::move(*it);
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
