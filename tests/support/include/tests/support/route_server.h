// A scripted HTTPS (or plain HTTP) server on 127.0.0.1, for tests of what the updater fetches:
// route_server.py run by python3, its answers set by the test while it runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace test_support {

class RouteServer {
 public:
  // Keeps its routes and its log of requests in `folder`; with no certificate it speaks plain
  // HTTP. It listens once the value exists, and ends with it.
  RouteServer(const std::filesystem::path& folder, const std::filesystem::path& cert,
              const std::filesystem::path& key);
  explicit RouteServer(const std::filesystem::path& folder) : RouteServer(folder, {}, {}) {}

  std::string url(const std::string& path) const;
  std::uint16_t port() const { return port_; }
  bool plain() const { return plain_; }
  // Replaces every route; each value is a route object as route_server.py reads it.
  void set_routes(const nlohmann::json& routes);
  // The requests served so far, oldest first: each with its "path" and "headers".
  std::vector<nlohmann::json> requests() const;

 private:
  std::filesystem::path routes_;
  std::filesystem::path log_;
  bool plain_;
  std::unique_ptr<Process> process_;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
