// The hostile server: started with its input on a pipe, whose end ends it.
#include "tests/support/hostile_server.h"

#include <stdexcept>

#include "tests/support/files.h"

namespace test_support {

namespace {

const std::string kTls = std::string(PROJECT_SOURCE_DIR) + "/demo/update_server/tls/";

}  // namespace

HostileServer::HostileServer() {
  ProcessOptions options;
  options.with_input = true;
  options.merge_errors = false;
  process_ = std::make_unique<Process>(
      std::vector<std::string>{DEBIAN_PYTHON_EXECUTABLE, HOSTILE_SERVER_SCRIPT, "--cert",
                               kTls + "server.pem", "--key", kTls + "server.key"},
      std::move(options));
  auto line = process_->next_line(std::chrono::seconds(60));
  if (!line || line->empty()) throw std::runtime_error("the hostile server did not start");
  port_ = static_cast<std::uint16_t>(std::stoi(*line));
}

std::string HostileServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HostileServer::authority_pem() { return read_file(kTls + "ca.pem"); }

int HostileServer::connections(const std::string& protocol, const std::string& path) const {
  std::string output = process_->output();
  std::string line = "connection " + protocol + " " + path + "\n";
  int count = 0;
  for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
    ++count;
  return count;
}

}  // namespace test_support
