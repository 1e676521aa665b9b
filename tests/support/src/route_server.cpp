// The scripted route server: started with its input on a pipe, whose end ends it.
#include "tests/support/route_server.h"

#include <sstream>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace test_support {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> command(const fs::path& routes, const fs::path& log, const fs::path& cert,
                                 const fs::path& key) {
  std::vector<std::string> argv{PYTHON_EXECUTABLE, ROUTE_SERVER_SCRIPT, "--routes", routes.string(),
                                "--log",           log.string()};
  if (cert.empty()) {
    argv.push_back("--plain");
  } else {
    argv.insert(argv.end(), {"--cert", cert.string(), "--key", key.string()});
  }
  return argv;
}

}  // namespace

RouteServer::RouteServer(const fs::path& folder, const fs::path& cert, const fs::path& key)
    : routes_(folder / "routes.json"), log_(folder / "requests.log"), plain_(cert.empty()) {
  write_file(routes_, "{}");
  ProcessOptions options;
  options.with_input = true;
  // Its errors go to the test's log; its output holds the port, on the first line once it
  // listens.
  options.merge_errors = false;
  process_ = std::make_unique<Process>(command(routes_, log_, cert, key), std::move(options));
  auto line = process_->next_line(kPatience);
  if (!line || line->empty()) throw std::runtime_error("the route server did not start");
  port_ = static_cast<std::uint16_t>(std::stoi(*line));
}

std::string RouteServer::url(const std::string& path) const {
  return (plain_ ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_) + path;
}

void RouteServer::set_routes(const nlohmann::json& routes) {
  // Written aside and renamed, so that the server never reads half a file.
  fs::path temp = routes_.string() + ".new";
  write_file(temp, routes.dump());
  fs::rename(temp, routes_);
}

std::vector<nlohmann::json> RouteServer::requests() const {
  std::vector<nlohmann::json> list;
  std::istringstream in(read_file(log_));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) list.push_back(nlohmann::json::parse(line));
  }
  return list;
}

}  // namespace test_support
