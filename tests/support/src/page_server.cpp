// A loopback HTTP/1.0 server of fixture pages, one thread a connection.
#include "tests/support/page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace test_support {

namespace {

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The path of "GET /path?query HTTP/1.1", without its query; "" when the request has none.
std::string request_path(int client) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd readable{client, POLLIN, 0};
    if (poll(&readable, 1, 5000) <= 0) return "";
    ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) return "";
    request.append(buffer, static_cast<size_t>(n));
  }
  auto space = request.find(' ');
  if (space == std::string::npos) return "";
  auto end = request.find(' ', space + 1);
  std::string path = request.substr(space + 1, end - space - 1);
  return path.substr(0, path.find('?'));
}

std::string head(bool found, const std::string* length) {
  std::string text = std::string("HTTP/1.0 ") + (found ? "200 OK" : "404 Not Found") +
                     "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n";
  if (length) text += "Content-Length: " + *length + "\r\n";
  return text + "Connection: close\r\n\r\n";
}

}  // namespace

PageServer::PageServer(Pages pages, std::uint16_t port) : pages_(std::move(pages)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int reuse = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    throw std::runtime_error("the page server cannot listen on port " + std::to_string(port));
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

PageServer::~PageServer() {
  stopping_ = true;
  release();
  acceptor_.join();
  // No connection is added once the acceptor has ended.
  for (auto& connection : connections_) connection.join();
  close(listener_);
}

void PageServer::add(const std::string& path, std::string html) {
  std::lock_guard lock(mutex_);
  pages_[path] = std::move(html);
}

int PageServer::served(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = served_.find(path);
  return it == served_.end() ? 0 : it->second;
}

void PageServer::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  hold_path_ = path;
}

bool PageServer::holding() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void PageServer::release() {
  std::lock_guard lock(mutex_);
  release_ = true;
  released_.notify_all();
}

void PageServer::accept_loop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void PageServer::serve(int client) {
  const std::string path = request_path(client);
  std::unique_lock lock(mutex_);
  ++served_[path];
  auto page = pages_.find(path);
  if (page == pages_.end()) {
    lock.unlock();
    const std::string body = "not found";
    const std::string length = std::to_string(body.size());
    send_all(client, head(false, &length) + body);
  } else if (path != hold_path_ || held_) {
    const std::string body = page->second;
    lock.unlock();
    const std::string length = std::to_string(body.size());
    send_all(client, head(true, &length) + body);
  } else {
    // Without a length the page ends when the connection does. The engine takes a page in
    // only once it has enough bytes to look at, so the first part is padded with a comment
    // to make it commit the document now.
    const std::string html = page->second;
    const size_t split = std::min(html.find(kHoldMark), html.size());
    const std::string rest = html.substr(std::min(split + kHoldMark.size(), html.size()));
    hold_path_.clear();
    held_ = true;
    release_ = false;
    lock.unlock();
    send_all(client, head(true, nullptr) + html.substr(0, split) + "\n<!--" +
                         std::string(4096, ' ') + "-->\n");
    lock.lock();
    released_.wait(lock, [&] { return release_; });
    held_ = false;
    lock.unlock();
    send_all(client, rest);
  }
  close(client);
}

}  // namespace test_support
