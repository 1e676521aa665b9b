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
// program's own path first, and the desktop's permission to bring a window forward that it
// was started with. Arguments travel as they are, "|" and empty ones included.
struct Handover {
  std::vector<std::string> args;
  std::string cwd;
  // An XDG activation token, or a startup id on X11; empty when there is none.
  std::string activation_token{};

  bool operator==(const Handover&) const = default;
};

// A frame is the magic, the payload's length (32-bit big-endian) and the payload. The payload
// is a field count and that many fields, each a 32-bit big-endian length and its bytes:
// the activation token, the working directory, then the arguments in order. The token came
// last to the channel and goes first, so that a running instance of the version before,
// which reads the first field as the working directory and the rest as arguments and uses
// none of them, still takes the hand-over of a start after an upgrade.
inline constexpr std::string_view kFrameMagic = "VSI1";
inline constexpr std::size_t kFrameHeaderBytes = 8;
// The running instance's answer once it has accepted a message.
inline constexpr char kAnswerByte = 'K';
// Far above any real command line of this program; a frame above it is refused unread.
inline constexpr std::size_t kDefaultMaxMessageBytes = 1024 * 1024;
// Far above the tokens that desktops and launchers make (a UUID, or a startup id that names
// the launcher, the program, the host and a time).
inline constexpr std::size_t kMaxActivationTokenBytes = 1024;

// Whether `token` can be an activation token: 1 to kMaxActivationTokenBytes printable ASCII
// characters. Anything else is dropped, at either end, and the hand-over goes on without it.
bool is_activation_token(std::string_view token);

// The whole frame for `handover`, or an error when its payload would exceed `max_payload`.
base::Result<std::string> encode_frame(const Handover& handover,
                                       std::size_t max_payload = kDefaultMaxMessageBytes);

// `handover` cut to a payload of at most `max_payload` bytes: the activation token, the
// working directory and then the leading arguments, each whole, as long as they fit; a field
// that does not fit is left out (empty) with all that follow it. The running instance reads
// no argument, and a start must reach it however long its command line.
Handover fit_handover(Handover handover, std::size_t max_payload = kDefaultMaxMessageBytes);

// The payload length that a frame header announces, or an error for a wrong magic or a
// length above `max_payload`. `header` must hold kFrameHeaderBytes bytes.
base::Result<std::size_t> decode_frame_header(std::string_view header,
                                              std::size_t max_payload = kDefaultMaxMessageBytes);

// The hand-over in a payload. Every byte must belong to exactly one field; a first field that
// is not an activation token gives an empty one.
base::Result<Handover> decode_payload(std::string_view payload);

}  // namespace shell::single_instance
