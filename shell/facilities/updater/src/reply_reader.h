// Reading an HTTP/1.1 reply as its bytes arrive: the head within bounds, a few informational
// replies passed over, the body's framing told strictly, and the body handed out in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/facilities/updater/http.h"

namespace shell::updater {

// What one reply may hold before it is refused.
struct ReplyLimits {
  size_t max_head_bytes = kMaxHeadBytes;  // one head with its status line, and its trailers
  size_t max_headers = kMaxHeaders;
  int max_informational = kMaxInformationalReplies;
};

// A reader of one reply to a GET. Where the reply's framing could be read in two ways (two
// different lengths, a length beside a transfer coding, a bare carriage return, folded
// header lines, a chunk that does not end where its size says) it is refused, since where
// its body ends would be a guess.
class ReplyReader {
 public:
  enum class Framing { none, length, chunked, until_close };

  struct Step {
    enum class Kind {
      more,   // everything given is read; call again with more bytes
      head,   // the final reply's head is complete: see head()
      piece,  // a piece of the body, pointing into the bytes given
      end,    // the body is complete
    };
    Kind kind = Kind::more;
    std::string_view piece;
  };

  explicit ReplyReader(ReplyLimits limits = {}) : limits_(limits) {}

  // Reads from the front of `input` up to the next thing to report, and removes what it read.
  // After `head` and `piece` the rest of `input` is read by the next call.
  base::Result<Step> next(std::string_view& input);

  // The connection has ended: fine for a body that runs until then, or after the end;
  // otherwise the error says what was cut off.
  base::Result<void> at_end_of_connection() const;

  const HttpReplyHead& head() const { return head_; }
  Framing framing() const { return framing_; }
  // The body's length when the reply announces one.
  std::optional<uint64_t> length() const {
    return framing_ == Framing::length ? std::optional<uint64_t>(length_) : std::nullopt;
  }

 private:
  enum class State {
    status_line,
    header_line,
    body,
    chunk_size,
    chunk_data,
    chunk_end,
    trailer,
    done
  };

  // Takes bytes of `input` into line_ up to a line feed; true once a whole line is there.
  // Taking more than `room` bytes is an error that names `what` and its `bound`.
  base::Result<bool> take_line(std::string_view& input, size_t room, std::string_view what,
                               size_t bound);
  base::Result<void> read_status_line(std::string_view line);
  base::Result<void> read_header_line(std::string_view line);
  base::Result<void> choose_framing();
  base::Result<void> read_chunk_size(std::string_view line);
  void start_head();

  ReplyLimits limits_;
  State state_ = State::status_line;
  std::string line_;  // the line read so far, without its line feed
  size_t head_bytes_ = 0;
  int informational_ = 0;
  bool informational_head_ = false;  // the head being read is that of a 1xx reply
  HttpReplyHead head_;
  Framing framing_ = Framing::none;
  uint64_t length_ = 0;
  uint64_t left_ = 0;  // of the body's length, or of the current chunk
  uint64_t received_ = 0;
  bool started_ = false;  // any byte of the reply has come
};

}  // namespace shell::updater
