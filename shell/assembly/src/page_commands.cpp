// The registry of the facility commands that pages may call, filled by each facility.
#include "shell/assembly/page_commands.h"

#include "shell/facilities/dialog/dialog_commands.h"
#include "shell/facilities/opener/opener_commands.h"
#include "shell/facilities/process/process_commands.h"

namespace shell {

const channel::CommandRegistry& page_commands() {
  static const channel::CommandRegistry commands = [] {
    channel::CommandRegistry all;
    channel::add_window_commands(all);
    channel::add_app_commands(all);
    opener::add_opener_commands(all);
    process::add_process_commands(all);
    dialog::add_dialog_commands(all);
    return all;
  }();
  return commands;
}

}  // namespace shell
