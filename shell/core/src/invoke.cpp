// Command calls from pages: reading arguments and answering exactly once.
#include "shell/invoke.h"

namespace shell {

Invoke::Invoke(std::string command, nlohmann::json args, Webview webview, Reply reply,
               bool raw_body)
    : command_(std::move(command)),
      args_(std::move(args)),
      webview_(std::move(webview)),
      reply_(std::move(reply)),
      raw_body_(raw_body) {}

Invoke::Invoke(Invoke&& other) noexcept
    : command_(std::move(other.command_)),
      args_(std::move(other.args_)),
      webview_(std::move(other.webview_)),
      reply_(std::move(other.reply_)),
      raw_body_(other.raw_body_) {
  other.reply_ = nullptr;
}

Invoke::~Invoke() {
  // A call that nobody answered must not leave the page's promise pending for ever.
  if (reply_) reply_(false, command_not_found_text(command_));
}

void Invoke::resolve(nlohmann::json value) {
  if (!reply_) return;
  auto reply = std::move(reply_);
  reply_ = nullptr;
  reply(true, std::move(value));
}

void Invoke::reject(std::string message) {
  if (!reply_) return;
  auto reply = std::move(reply_);
  reply_ = nullptr;
  reply(false, std::move(message));
}

namespace {
const char* json_kind(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "a number";
    case nlohmann::json::value_t::array:
      return "a list";
    case nlohmann::json::value_t::object:
      return "an object";
    default:
      return "another kind of value";
  }
}
}  // namespace

namespace {
std::string argument_error_head(std::string_view command, std::string_view key) {
  return "invalid argument `" + std::string(key) + "` of command `" + std::string(command) + "`: ";
}
}  // namespace

base::Result<std::string> read_command_argument(std::string_view command, std::string_view key,
                                                const Invoke& call) {
  if (call.raw_body())
    return base::make_error(argument_error_head(command, key) +
                            "the arguments came as raw bytes, not as an object");
  return read_text_argument(command, key, call.args());
}

base::Result<std::string> read_text_argument(std::string_view command, std::string_view key,
                                             const nlohmann::json& args) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it != args.end() && it->is_string()) return it->get<std::string>();
  const std::string head = argument_error_head(command, key);
  if (!args.is_object()) return base::make_error(head + "the arguments are not an object");
  if (it == args.end()) return base::make_error(head + "the key is missing");
  return base::make_error(head + "expected a text, found " + json_kind(*it));
}

void resolve_invoke(Invoke& call, std::string text) {
  call.resolve(nlohmann::json(std::move(text)));
}
void reject_invoke(Invoke& call, const base::Error& error) { call.reject(error.message); }
void drop_unhandled_invoke(Invoke&) {
  // The call stays unanswered here; the channel answers it as not found once the handler
  // reports it unhandled, or the call's destructor does.
}

}  // namespace shell
