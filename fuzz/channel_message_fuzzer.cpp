// Fuzzes the channel's reader of a page's message text.
#include "fuzz_input.h"
#include "shell/channel/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto call = shell::channel::parse_channel_message(fuzz::text_of(data, size));
  if (call) (void)call->args.dump();
  return 0;
}
