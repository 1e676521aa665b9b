// The mute flag with its atomic flip, and the help dialog about the program's keys.
#include "client/src/mute_help.h"

#include <atomic>

#include "shell/dialog.h"

namespace client {
namespace {

// One byte, 0 (sound on) or 1 (muted); every process starts with sound on.
std::atomic<uint8_t> mute_flag{0};

// Inverts the lowest bit in one atomic step and returns the value that was replaced.
uint8_t flip_mute_flag() {
  uint8_t previous = mute_flag.load();
  while (!mute_flag.compare_exchange_weak(previous, uint8_t(previous ^ 1u))) {
  }
  return previous;
}

}  // namespace

bool is_muted() { return (mute_flag.load() & 1u) != 0; }

void toggle_mute(shell::NativeWebview& webview) {
  // The flag moves before the web view is touched, so it records what was attempted.
  const bool muted = (flip_mute_flag() & 1u) == 0;
  (void)webview.set_muted(muted);
}

void show_help(const shell::AppHandle& app) {
  shell::MessageDialog dialog =
      shell::new_message_dialog(shell::get_dialog_state(app), std::string(kHelpMessage));
  dialog.kind = shell::MessageDialogKind::info;
  dialog.title = std::string(kHelpTitle);
  (void)shell::show_dialog_and_wait(dialog);
}

}  // namespace client
