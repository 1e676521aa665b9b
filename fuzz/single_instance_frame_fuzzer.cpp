// Fuzzes the single-instance hand-over frames as the running instance reads them: the header
// first, then the payload. A payload that decodes is the one encoding of its hand-over, but for
// a first field that is no activation token, which is dropped.
#include "fuzz_input.h"
#include "shell/facilities/single_instance/wire.h"

namespace si = shell::single_instance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = fuzz::text_of(data, size);
  if (text.size() < si::kFrameHeaderBytes) return 0;
  (void)si::decode_frame_header(text.substr(0, si::kFrameHeaderBytes));
  std::string_view payload = text.substr(si::kFrameHeaderBytes);
  auto handover = si::decode_payload(payload);
  if (!handover) return 0;
  const std::string& token = handover->activation_token;
  fuzz::check(token.empty() || si::is_activation_token(token), "a token kept is a token");
  auto frame = si::encode_frame(*handover);
  fuzz::check(frame.ok(), "a decoded hand-over encodes");
  std::string_view encoded = std::string_view(*frame).substr(si::kFrameHeaderBytes);
  fuzz::check(encoded == payload || token.empty(), "only a dropped token changes the encoding");
  auto again = si::decode_payload(encoded);
  fuzz::check(again.ok() && *again == *handover, "the encoding decodes as the hand-over");
  auto length = si::decode_frame_header(frame->substr(0, si::kFrameHeaderBytes));
  fuzz::check(length.ok() && *length == encoded.size(), "the header announces the payload");
  return 0;
}
