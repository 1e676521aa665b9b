// Fixture pages served from memory on 127.0.0.1, for tests of the web engine and the program.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

using Pages = std::map<std::string, std::string>;

// Where a held page is cut in two.
inline constexpr std::string_view kHoldMark = "<!--hold-->";

// Serves pages over HTTP/1.0 (text/html, never to be cached) at a port the system picks, or a
// fixed one. Each connection is served on a thread of its own, so the server answers whether
// or not the test's main loop runs, and a held page does not hold up the others.
class PageServer {
 public:
  explicit PageServer(Pages pages = {}, std::uint16_t port = 0);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void add(const std::string& path, std::string html);
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>", and that followed by a path.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(std::string_view path) const { return origin() + std::string(path); }
  // The requests served so far for a path (without its query).
  int served(const std::string& path) const;

  // The next request for `path` gets its page up to kHoldMark (all of it when it has none),
  // and the response stays open until release() sends the rest: the document cannot finish
  // parsing meanwhile, so it is still loading, and what follows the mark is not there yet.
  void hold(const std::string& path);
  // Whether a held response is open now.
  bool holding() const;
  void release();

 private:
  void accept_loop();
  void serve(int client);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable released_;
  Pages pages_;
  std::map<std::string, int> served_;
  std::string hold_path_;
  bool held_ = false;
  bool release_ = false;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace test_support
