// The page command "greet".
#include "client/src/greet.h"

namespace client {

namespace {
constexpr std::string_view kCommand = "greet";
constexpr std::string_view kNameKey = "name";
constexpr std::string_view kSentence = "This greeting was made by the client's native side!";
}  // namespace

bool greet(shell::Invoke& call) {
  if (call.command() != kCommand) {
    shell::drop_unhandled_invoke(call);
    return false;
  }
  auto name = shell::read_command_argument(kCommand, kNameKey, call);
  if (name.ok()) {
    shell::resolve_invoke(call, "Hello, " + name.value() + "! " + std::string(kSentence));
  } else {
    shell::reject_invoke(call, name.error());
  }
  return true;
}

}  // namespace client
