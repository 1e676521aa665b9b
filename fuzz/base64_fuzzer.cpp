// Fuzzes base64: a text the decoder accepts is the one encoding of its bytes, and any bytes
// encode to a text that decodes back to them.
#include "base/base64.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = fuzz::text_of(data, size);
  if (auto bytes = base::base64_decode(text)) {
    fuzz::check(base::base64_encode(*bytes) == text, "an accepted text is the canonical one");
  }
  auto back = base::base64_decode(base::base64_encode(text));
  fuzz::check(back.ok() && *back == text, "encoded bytes decode to themselves");
  return 0;
}
