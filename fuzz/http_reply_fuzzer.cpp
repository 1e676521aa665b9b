// Fuzzes the updater's HTTP/1.1 reply reader with a server's bytes: the outcome must not depend
// on how the bytes are split into reads, and the body never holds more than was sent.
#include "fuzz_input.h"
#include "shell/facilities/updater/src/reply_reader.h"

namespace {

// The status, the body and the error, as read from `bytes` in pieces of `piece_size`.
std::string read_all(std::string_view bytes, size_t piece_size) {
  shell::updater::ReplyReader reader;
  std::string body;
  for (size_t at = 0; at < bytes.size(); at += piece_size) {
    std::string_view input = bytes.substr(at, piece_size);
    while (true) {
      auto step = reader.next(input);
      if (!step) return "error: " + step.message();
      using Kind = shell::updater::ReplyReader::Step::Kind;
      if (step->kind == Kind::more) break;
      if (step->kind == Kind::piece) body += step->piece;
      if (step->kind == Kind::end) return std::to_string(reader.head().status) + " " + body;
    }
  }
  auto ended = reader.at_end_of_connection();
  if (!ended) return "error: " + ended.message();
  return std::to_string(reader.head().status) + " " + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = fuzz::text_of(data, size);
  std::string whole = read_all(bytes, bytes.size() + 1);
  fuzz::check(whole.size() <= bytes.size() + 4 || whole.rfind("error: ", 0) == 0,
              "the body holds no more than the reply's bytes");
  fuzz::check(read_all(bytes, 1) == whole, "a reply reads the same a byte at a time");
  fuzz::check(read_all(bytes, 7) == whole, "a reply reads the same in pieces of 7 bytes");
  return 0;
}
