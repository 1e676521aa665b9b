// The HTTP/1.1 reply reader: status line, headers, informational replies, framing by length,
// by chunks or by the end of the connection.
#include "reply_reader.h"

#include <algorithm>

#include "base/ascii.h"

namespace shell::updater {
namespace {

constexpr size_t kMaxChunkSizeLine = 1024;

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The elements of a comma-separated header value, each trimmed; empty ones left out.
std::vector<std::string_view> list_elements(std::string_view value) {
  std::vector<std::string_view> elements;
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    auto element = trim_spaces(value.substr(start, comma - start));
    if (!element.empty()) elements.push_back(element);
    start = comma + 1;
  }
  return elements;
}

base::Error framing_error(const std::string& detail) {
  return base::Error{"the reply's framing cannot be read: " + detail};
}

}  // namespace

base::Result<bool> ReplyReader::take_line(std::string_view& input, size_t room,
                                          std::string_view what, size_t bound) {
  size_t feed = input.find('\n');
  size_t take = feed == std::string_view::npos ? input.size() : feed + 1;
  if (take > room) {
    return base::Error{"the reply's " + std::string(what) + " is larger than " +
                       std::to_string(bound) + " bytes"};
  }
  line_.append(input.substr(0, take));
  input.remove_prefix(take);
  if (feed == std::string_view::npos) return false;
  line_.pop_back();
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  // A carriage return anywhere else could end the line for one reader and not for another.
  if (line_.find('\r') != std::string::npos) return framing_error("a bare carriage return");
  return true;
}

void ReplyReader::start_head() {
  head_ = HttpReplyHead{};
  head_bytes_ = 0;
  state_ = State::status_line;
}

base::Result<void> ReplyReader::read_status_line(std::string_view line) {
  // "HTTP/1.x" SP three digits, then SP and a reason phrase that may be empty.
  if (line.size() < 12 || !line.starts_with("HTTP/1.") || line[7] < '0' || line[7] > '9' ||
      line[8] != ' ' || (line.size() > 12 && line[12] != ' ')) {
    return base::Error{"the reply does not begin with an HTTP/1.1 status line"};
  }
  long status = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') {
      return base::Error{"the reply does not begin with an HTTP/1.1 status line"};
    }
    status = status * 10 + (line[i] - '0');
  }
  if (status < 100) return base::Error{"the reply's status " + std::to_string(status) + " is none"};
  if (status == 101) return base::Error{"the server switched protocols, which was not asked for"};
  informational_head_ = status < 200;
  if (informational_head_ && ++informational_ > limits_.max_informational) {
    return base::Error{"the server sent more than " + std::to_string(limits_.max_informational) +
                       " informational replies before its reply"};
  }
  head_.status = status;
  state_ = State::header_line;
  return base::ok();
}

base::Result<void> ReplyReader::read_header_line(std::string_view line) {
  if (line.front() == ' ' || line.front() == '\t') {
    return framing_error("a header line is folded onto the one before it");
  }
  size_t colon = line.find(':');
  std::string_view name = line.substr(0, colon == std::string_view::npos ? line.size() : colon);
  if (colon == std::string_view::npos || name.empty() ||
      !std::all_of(name.begin(), name.end(), is_token_char)) {
    return framing_error("a header line is not a name and a value");
  }
  std::string_view value = trim_spaces(line.substr(colon + 1));
  if (value.find('\0') != std::string_view::npos) {
    return framing_error("a header value holds a NUL character");
  }
  if (head_.headers.size() == limits_.max_headers) {
    return base::Error{"the reply has more than " + std::to_string(limits_.max_headers) +
                       " headers"};
  }
  head_.headers.push_back({std::string(name), std::string(value)});
  return base::ok();
}

base::Result<void> ReplyReader::choose_framing() {
  std::vector<std::string_view> codings;
  std::vector<std::string_view> lengths;
  for (const auto& header : head_.headers) {
    if (base::ascii_iequals(header.name, "Transfer-Encoding")) {
      auto elements = list_elements(header.value);
      codings.insert(codings.end(), elements.begin(), elements.end());
    } else if (base::ascii_iequals(header.name, "Content-Length")) {
      // A list is read element by element, so "5, 5" is one length and "5, 10" two.
      auto elements = list_elements(header.value);
      if (elements.empty()) elements.push_back(header.value);
      lengths.insert(lengths.end(), elements.begin(), elements.end());
    }
  }
  // A reply without a body has none, whatever it announces.
  if (head_.status == 204 || head_.status == 304) {
    framing_ = Framing::none;
    state_ = State::body;
    return base::ok();
  }
  if (!codings.empty()) {
    if (!lengths.empty()) {
      return framing_error("the reply gives both a Transfer-Encoding and a Content-Length");
    }
    for (size_t i = 0; i < codings.size(); ++i) {
      bool last = i + 1 == codings.size();
      if (!base::ascii_iequals(codings[i], "chunked") || !last) {
        return framing_error("the body is sent with the transfer coding `" +
                             std::string(codings[i]) + "`, which the updater does not take");
      }
    }
    framing_ = Framing::chunked;
    state_ = State::chunk_size;
    return base::ok();
  }
  if (!lengths.empty()) {
    std::optional<uint64_t> length;
    for (auto text : lengths) {
      auto read = parse_content_length(text);
      if (!read) {
        return base::Error{"the reply's Content-Length `" + std::string(text) +
                           "` is not one number, so where its body ends cannot be told"};
      }
      if (length && *read != *length) {
        return base::Error{"the reply gives two different lengths, " + std::to_string(*length) +
                           " and " + std::to_string(*read) +
                           " bytes, so where its body ends cannot be told"};
      }
      length = read;
    }
    framing_ = Framing::length;
    length_ = left_ = *length;
    state_ = State::body;
    return base::ok();
  }
  framing_ = Framing::until_close;
  state_ = State::body;
  return base::ok();
}

base::Result<void> ReplyReader::read_chunk_size(std::string_view line) {
  // Hexadecimal digits, then extensions after ";" that carry nothing for this reader.
  std::string_view digits = trim_spaces(line.substr(0, line.find(';')));
  if (digits.empty() || digits.size() > 15) return framing_error("a chunk's size is no number");
  uint64_t size = 0;
  for (char c : digits) {
    const int digit = base::hex_digit_value(c);
    if (digit < 0) return framing_error("a chunk's size is no number");
    size = size * 16 + static_cast<uint64_t>(digit);
  }
  left_ = size;
  state_ = size == 0 ? State::trailer : State::chunk_data;
  return base::ok();
}

base::Result<ReplyReader::Step> ReplyReader::next(std::string_view& input) {
  if (!input.empty()) started_ = true;
  while (true) {
    switch (state_) {
      case State::status_line:
      case State::header_line:
      case State::trailer: {
        size_t before = input.size();
        size_t room = limits_.max_head_bytes - std::min(head_bytes_, limits_.max_head_bytes);
        auto line = take_line(input, room, state_ == State::trailer ? "trailer" : "head",
                              limits_.max_head_bytes);
        if (!line) return line.error();
        head_bytes_ += before - input.size();
        if (!*line) return Step{};
        std::string text = std::move(line_);
        line_.clear();
        if (state_ == State::status_line) {
          if (auto read = read_status_line(text); !read) return read.error();
        } else if (text.empty() && state_ == State::trailer) {
          state_ = State::done;
          return Step{Step::Kind::end, {}};
        } else if (text.empty()) {
          if (informational_head_) {
            start_head();
            continue;
          }
          if (auto framing = choose_framing(); !framing) return framing.error();
          return Step{Step::Kind::head, {}};
        } else if (state_ == State::header_line) {
          if (auto read = read_header_line(text); !read) return read.error();
        }
        // Trailer lines are read and dropped: nothing of this reply is taken from them.
        continue;
      }
      case State::body:
        if (framing_ == Framing::length && left_ == 0) {
          state_ = State::done;
          return Step{Step::Kind::end, {}};
        }
        if (framing_ == Framing::none) {
          state_ = State::done;
          return Step{Step::Kind::end, {}};
        }
        [[fallthrough]];
      case State::chunk_data: {
        if (input.empty()) return Step{};
        size_t take = input.size();
        if (framing_ != Framing::until_close)
          take = static_cast<size_t>(std::min<uint64_t>(left_, take));
        std::string_view piece = input.substr(0, take);
        input.remove_prefix(take);
        received_ += take;
        if (framing_ != Framing::until_close) left_ -= take;
        if (state_ == State::chunk_data && left_ == 0) state_ = State::chunk_end;
        return Step{Step::Kind::piece, piece};
      }
      case State::chunk_size: {
        auto line = take_line(input, kMaxChunkSizeLine - line_.size(), "chunk size line",
                              kMaxChunkSizeLine);
        if (!line) return line.error();
        if (!*line) return Step{};
        std::string text = std::move(line_);
        line_.clear();
        if (auto read = read_chunk_size(text); !read) return read.error();
        continue;
      }
      case State::chunk_end: {
        // The chunk's data is followed by a line ending and nothing else.
        auto line = take_line(input, 2 - line_.size(), "chunk", 2);
        if (!line) return framing_error("a chunk of the body does not end where its size says");
        if (!*line) return Step{};
        bool empty = line_.empty();
        line_.clear();
        if (!empty) return framing_error("a chunk of the body does not end where its size says");
        state_ = State::chunk_size;
        continue;
      }
      case State::done:
        // Whatever follows the reply is not read: each connection carries one exchange.
        input = {};
        return Step{Step::Kind::end, {}};
    }
  }
}

base::Result<void> ReplyReader::at_end_of_connection() const {
  switch (state_) {
    case State::done:
      return base::ok();
    case State::body:
      if (framing_ == Framing::until_close) return base::ok();
      if (framing_ == Framing::none) return base::ok();
      return base::Error{"the connection ended after " + std::to_string(received_) + " of " +
                         std::to_string(length_) + " bytes of the body"};
    case State::status_line:
      if (!started_) return base::Error{"the connection ended before a reply came"};
      [[fallthrough]];
    case State::header_line:
      return base::Error{"the connection ended in the middle of the reply's head"};
    case State::chunk_size:
    case State::chunk_data:
    case State::chunk_end:
    case State::trailer:
      return base::Error{"the connection ended before the body's last chunk"};
  }
  return base::ok();
}

}  // namespace shell::updater
