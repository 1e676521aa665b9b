// The HTTP/1.1 reply reader on its own: replies given whole and a byte at a time, framings,
// bounds and the ambiguities it refuses.
#include "shell/facilities/updater/src/reply_reader.h"

#include <gtest/gtest.h>

namespace {

using shell::updater::ReplyLimits;
using shell::updater::ReplyReader;

// "<status> <body>" once the reply is read to its end (the connection ending after the
// bytes), or "error: <message>".
std::string read_reply(std::string_view bytes, size_t piece_size, ReplyLimits limits = {}) {
  ReplyReader reader(limits);
  std::string body;
  bool ended = false;
  for (size_t at = 0; at < bytes.size() && !ended; at += piece_size) {
    std::string_view input = bytes.substr(at, piece_size);
    while (!ended) {
      auto step = reader.next(input);
      if (!step) return "error: " + step.message();
      if (step->kind == ReplyReader::Step::Kind::more) break;
      if (step->kind == ReplyReader::Step::Kind::piece) body += step->piece;
      if (step->kind == ReplyReader::Step::Kind::end) ended = true;
    }
  }
  if (!ended) {
    if (auto at_end = reader.at_end_of_connection(); !at_end) return "error: " + at_end.message();
  }
  return std::to_string(reader.head().status) + " " + body;
}

TEST(ReplyReader, RepliesWholeAndInPieces) {
  struct Case {
    std::string reply;
    const char* expected;  // the outcome; an error's outcome is matched by its start
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const Case cases[] = {
      {ok + "Content-Length: 5\r\n\r\nhello", "200 hello"},
      {ok + "Content-Length: 5\r\n\r\nhello and more", "200 hello"},
      {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nhi", "200 hi"},
      {"HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", "200 hi"},
      {ok + "Content-Length: 5, 5\r\nContent-Length: 5\r\n\r\nhello", "200 hello"},
      {ok + "\r\nuntil the end", "200 until the end"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n1\r\n!\r\n0\r\n\r\n",
       "200 hello!"},
      {ok + "Transfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\nT: x\r\n\r\n",
       "200 0123456789"},
      {"HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", "204 "},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: <a>\r\n\r\n" + ok +
           "Content-Length: 1\r\n\r\nx",
       "200 x"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", "404 no!"},
      // Framing that could be read two ways.
      {ok + "Content-Length: 5\r\nContent-Length: 10\r\n\r\n0123456789",
       "error: the reply gives two different lengths, 5 and 10 bytes"},
      {ok + "Content-Length: 5, 10\r\n\r\n0123456789", "error: the reply gives two different"},
      {ok + "Content-Length: abc\r\n\r\n", "error: the reply's Content-Length `abc` is not one"},
      {ok + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
       "error: the reply's framing cannot be read: the reply gives both"},
      {ok + "Transfer-Encoding: gzip, chunked\r\n\r\n",
       "error: the reply's framing cannot be read: "
       "the body is sent with the transfer coding `gzip`"},
      {ok + "Transfer-Encoding: chunked, gzip\r\n\r\n",
       "error: the reply's framing cannot be read"},
      {ok + "X-A: a\rb\r\n\r\n",
       "error: the reply's framing cannot be read: a bare carriage return"},
      {ok + "X-A: a\r\n b\r\n\r\n",
       "error: the reply's framing cannot be read: a header line is folded"},
      {ok + "X A: a\r\n\r\n", "error: the reply's framing cannot be read: a header line is not"},
      {ok + "no colon\r\n\r\n", "error: the reply's framing cannot be read: a header line is not"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello!!\r\n0\r\n\r\n",
       "error: the reply's framing cannot be read: a chunk of the body does not end"},
      {ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
       "error: the reply's framing cannot be read: "
       "a chunk's size is no number"},
      // Cut short.
      {ok + "Content-Length: 10\r\n\r\nhello", "error: the connection ended after 5 of 10 bytes"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
       "error: the connection ended before the body's last chunk"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel",
       "error: the connection ended before the "
       "body's last chunk"},
      {ok + "Content-Length: 1\r\n",
       "error: the connection ended in the middle of the reply's head"},
      {"", "error: the connection ended before a reply came"},
      // Not HTTP/1.1.
      {"PRI * HTTP/2.0\r\n\r\n", "error: the reply does not begin with an HTTP/1.1 status line"},
      {"HTTP/1.1 20 OK\r\n\r\n", "error: the reply does not begin with an HTTP/1.1 status line"},
      {"HTTP/1.1 2000 OK\r\n\r\n", "error: the reply does not begin with an HTTP/1.1 status line"},
      {"HTTP/1.1 101 Switching Protocols\r\n\r\n", "error: the server switched protocols"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {c.reply.size() + 1, size_t{1}, size_t{7}}) {
      std::string got = read_reply(c.reply, piece);
      std::string expected = c.expected;
      if (expected.rfind("error: ", 0) == 0) {
        EXPECT_EQ(got.rfind(expected, 0), 0u)
            << c.reply << "\n in pieces of " << piece << "\n got: " << got;
      } else {
        EXPECT_EQ(got, expected) << c.reply << "\n in pieces of " << piece;
      }
    }
  }
}

TEST(ReplyReader, Bounds) {
  const ReplyLimits limits{100, 3, 2};
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: <a>\r\n\r\n";
  struct Case {
    std::string reply;
    const char* expected;
  };
  const Case cases[] = {
      {ok + "A: 1\r\nB: 2\r\nC: 3\r\n\r\n", "200 "},
      {ok + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n", "error: the reply has more than 3 headers"},
      {ok + "A: " + std::string(76, 'a') + "\r\n\r\n", "200 "},
      {ok + "A: " + std::string(77, 'a') + "\r\n\r\n",
       "error: the reply's head is larger than 100 bytes"},
      // The bound is per head: each informational reply has its own, and the count has one.
      {hints + hints + ok + "\r\n", "200 "},
      {hints + hints + hints + ok + "\r\n",
       "error: the server sent more than 2 informational replies before its reply"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nT: " + std::string(100, 't') + "\r\n\r\n",
       "error: the reply's trailer is larger than 100 bytes"},
      {ok + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(2000, 'e') + "\r\n",
       "error: the reply's chunk size line is larger than 1024 bytes"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {c.reply.size() + 1, size_t{1}}) {
      std::string got = read_reply(c.reply, piece, limits);
      EXPECT_EQ(got.rfind(c.expected, 0), 0u) << c.reply << "\n got: " << got;
    }
  }
}

}  // namespace
