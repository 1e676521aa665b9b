// The application's commands that pages call: its version and its product name.
#include "shell/channel/command_registry.h"

namespace shell::channel {

void add_app_commands(CommandRegistry& commands) {
  commands.add("app|version",
               [](const CommandContext& c) { c.reply(true, c.rt.context().config.appVersion); });
  commands.add("app|name", [](const CommandContext& c) {
    c.reply(true, c.rt.context().package_identity.product_name);
  });
}

}  // namespace shell::channel
