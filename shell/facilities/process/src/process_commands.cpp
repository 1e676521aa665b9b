// The process-shell facility's command: opening a web, mail or phone address with the system.
#include "shell/facilities/process/process_commands.h"

#include "shell/process.h"

namespace shell::process {

bool is_openable_address(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"})
    if (url.substr(0, scheme.size()) == scheme) return true;
  return false;
}

base::Result<void> open_with_system(Runtime& rt, const std::string& url) {
  ProcessCommand command{kDefaultProgramOpener, {url}};
  return rt.spawn_process(command);
}

void add_process_commands(channel::CommandRegistry& commands) {
  commands.add("shell|open", [](const channel::CommandContext& c) {
    auto path = channel::text_argument(c.call, "path");
    if (!path) return channel::fail(c.reply, path.message());
    if (auto with = channel::optional_text(c.call, "with"))
      return channel::fail(c.reply, "opening with a named program is not allowed");
    if (!is_openable_address(path.value()))
      return channel::fail(c.reply, "only http, https, mailto and tel addresses may be opened");
    channel::answer(c.reply, open_with_system(c.rt, path.value()));
  });
}

}  // namespace shell::process
