// Fuzzes a page's request for a window. Line 1 holds "l" for a local caller (anything else is
// a remote one), line 2 the label, and the rest the options as JSON text.
#include "fuzz_input.h"
#include "shell/channel/window_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Lines lines(fuzz::text_of(data, size));
  bool local = lines.next() == "l";
  std::string label(lines.next());
  (void)shell::channel::is_valid_window_label(label);
  auto options = base::json::parse(lines.rest());
  if (!options) return 0;
  auto request = shell::channel::read_page_window_request(label, *options, local, {1920, 1080});
  if (request) {
    fuzz::check(request->width <= 1920 && request->height <= 1080, "sizes fit the display");
  }
  return 0;
}
