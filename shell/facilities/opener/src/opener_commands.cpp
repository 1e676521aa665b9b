// The opener facility's command: an address that the gate's scopes admit, opened by the system.
#include "shell/facilities/opener/opener_commands.h"

#include "shell/facilities/process/process_commands.h"

namespace shell::opener {

void add_opener_commands(channel::CommandRegistry& commands) {
  commands.add("opener|open_url", [](const channel::CommandContext& c) {
    auto url = channel::text_argument(c.call, "url");
    if (!url) return channel::fail(c.reply, url.message());
    auto with = channel::optional_text(c.call, "with");
    std::string refusal = "Not allowed to open url " + url.value();
    if (with) refusal += " with " + *with;
    // The opener's scope is the gate's, which converts it once and keeps it.
    if (!c.decision.scopes) return channel::fail(c.reply, refusal);
    auto allowed = c.decision.scopes->check_open_url(url.value(), with);
    if (!allowed) return channel::fail(c.reply, allowed.message());
    // Whatever a scope admits, pages never name a program, and the system opens only web,
    // mail and phone addresses for them.
    if (with || !process::is_openable_address(url.value())) return channel::fail(c.reply, refusal);
    channel::answer(c.reply, process::open_with_system(c.rt, url.value()));
  });
}

}  // namespace shell::opener
