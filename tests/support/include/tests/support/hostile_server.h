// A hostile HTTPS server on 127.0.0.1 that speaks HTTP/2 and HTTP/1.1 as the client chooses,
// for tests of the updater against servers that attack it: hostile_server.py run by Debian's
// python3, with the demo deployment's test certificate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace test_support {

class HostileServer {
 public:
  // Listens once the value exists, and ends with it.
  HostileServer();

  // The address of a case (hostile_server.py lists them), such as "/ping-flood".
  std::string url(const std::string& path) const;
  std::uint16_t port() const { return port_; }
  // The demo deployment's test authority, which vouches for the server's certificate.
  static std::string authority_pem();
  // How many connections have asked for `path` under `protocol` ("h2" or "http/1.1").
  int connections(const std::string& protocol, const std::string& path) const;
  // Every connection's line, "connection <protocol> <path>", one a line.
  std::string log() const { return process_->output(); }

 private:
  std::unique_ptr<Process> process_;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
