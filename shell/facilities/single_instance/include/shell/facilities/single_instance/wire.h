// The hand-over message between a second start and the running instance: framing and parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::single_instance {

// What a second start hands over: its working directory and its command line, the
// program's own path first. Arguments travel as they are, "|" and empty ones included.
struct Handover {
  std::vector<std::string> args;
  std::string cwd;

  bool operator==(const Handover&) const = default;
};

// A frame is the magic, the payload's length (32-bit big-endian) and the payload. The payload
// is a field count and that many fields, each a 32-bit big-endian length and its bytes:
// the working directory first, then the arguments in order.
inline constexpr std::string_view kFrameMagic = "VSI1";
inline constexpr std::size_t kFrameHeaderBytes = 8;
// The running instance's answer once it has accepted a message.
inline constexpr char kAnswerByte = 'K';
// Far above any real command line of this program; a frame above it is refused unread.
inline constexpr std::size_t kDefaultMaxMessageBytes = 1024 * 1024;

// The whole frame for `handover`, or an error when its payload would exceed `max_payload`.
base::Result<std::string> encode_frame(const Handover& handover,
                                       std::size_t max_payload = kDefaultMaxMessageBytes);

// `handover` cut to a payload of at most `max_payload` bytes: the working directory and then
// the leading arguments, each whole, as long as they fit; a field that does not fit is left
// out with all that follow it. The running instance reads none of them, and a start must
// reach it however long its command line.
Handover fit_handover(Handover handover, std::size_t max_payload = kDefaultMaxMessageBytes);

// The payload length that a frame header announces, or an error for a wrong magic or a
// length above `max_payload`. `header` must hold kFrameHeaderBytes bytes.
base::Result<std::size_t> decode_frame_header(std::string_view header,
                                              std::size_t max_payload = kDefaultMaxMessageBytes);

// The hand-over in a payload. Every byte must belong to exactly one field.
base::Result<Handover> decode_payload(std::string_view payload);

}  // namespace shell::single_instance
