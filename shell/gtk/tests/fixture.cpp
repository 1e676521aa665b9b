// Fixture pages, the in-memory store and the recording runtime of the engine tests.
#include "fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "shell/page_api/page_api.h"

namespace shell::gtk::testing {

FixtureServer::FixtureServer(std::map<std::string, std::string> pages, int port)
    : pages_(std::move(pages)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int reuse = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 64);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FixtureServer::~FixtureServer() {
  stopping_ = true;
  thread_.join();
  close(listener_);
}

void FixtureServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{client, POLLIN, 0};
      if (poll(&readable, 1, 2000) <= 0) break;
      ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, size_t(n));
    }
    // "GET /path?query HTTP/1.1": the path without its query names the page.
    std::string path;
    if (auto space = request.find(' '); space != std::string::npos) {
      auto end = request.find(' ', space + 1);
      path = request.substr(space + 1, end - space - 1);
      path = path.substr(0, path.find('?'));
    }
    {
      std::lock_guard lock(served_mutex_);
      ++served_[path];
    }
    auto page = pages_.find(path);
    std::string body = page == pages_.end() ? "not found" : page->second;
    std::string head = std::string("HTTP/1.0 ") +
                       (page == pages_.end() ? "404 Not Found" : "200 OK") +
                       "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    std::string reply = head + body;
    for (size_t sent = 0; sent < reply.size();) {
      ssize_t n = write(client, reply.data() + sent, reply.size() - sent);
      if (n <= 0) break;
      sent += size_t(n);
    }
    close(client);
  }
}

int FixtureServer::served(const std::string& path) const {
  std::lock_guard lock(served_mutex_);
  auto it = served_.find(path);
  return it == served_.end() ? 0 : it->second;
}

std::optional<std::vector<std::uint8_t>> MemoryStore::asset_store_get(std::string_view key) const {
  auto it = files_.find(key);
  if (it == files_.end()) return std::nullopt;
  return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
}

std::vector<StoredAsset> MemoryStore::asset_store_iter() const {
  std::vector<StoredAsset> all;
  for (auto& [key, text] : files_)
    all.push_back({key, std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
  return all;
}

GateDecision RecordingGate::resolve(std::string_view command, const CallerInfo& caller) const {
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(std::string(command), caller);
  }
  GateDecision decision;
  decision.route = command.substr(0, 7) == "plugin:" ? GateDecision::Route::facility
                                                     : GateDecision::Route::app_handler;
  return decision;
}

std::vector<std::pair<std::string, CallerInfo>> RecordingGate::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

Harness::Harness(std::map<std::string, std::string> own_pages)
    : gate_(std::make_shared<RecordingGate>()) {
  static bool started = gtk_init_check(nullptr, nullptr);
  if (!started) throw std::runtime_error("no display");

  ApplicationContext context;
  context.config.appName = "velmora-test";
  context.config.appVersion = "1.2.3";
  context.config.appIdentifier = "org.velmora.enginetest";
  context.config.exposePageApi = true;
  context.package_identity.product_name = "velmora-test";
  context.access_authority = gate_;
  context.asset_bundle = std::make_shared<MemoryStore>(std::move(own_pages));
  context.page_api_scripts = page_api::page_api_scripts();

  GtkRuntime::Hooks hooks;
  hooks.page_load = [this](const Webview& view, const PageLoadEvent& event) {
    loads.push_back({view.label, event.url.href(), event.phase});
    if (on_load) on_load(view, event);
  };
  hooks.command_handler = [this](Invoke& call) {
    if (on_command) on_command(call);
    if (call.command() == "report") {
      reports.push_back(call.args());
      call.resolve(nullptr);
      return true;
    }
    if (call.command() == "echo") {
      call.resolve(call.args());
      return true;
    }
    return false;
  };
  hooks.facility_scripts = {page_api::kLinkClicksScript, page_api::kShellLinksScript,
                            page_api::kDialogFacilityScript, page_api::kOpenerLinksScript};
  runtime_ = std::make_shared<GtkRuntime>(std::move(context), std::move(hooks));
  runtime_->attach_router();
}

Harness::~Harness() {
  for (const auto& label : runtime_->window_labels())
    if (GtkWindow* window = runtime_->native_window(label)) gtk_widget_destroy(GTK_WIDGET(window));
  // Let the engine take the views down before the next test starts.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

base::Result<void> Harness::open(const std::string& label, const std::string& url) {
  WindowSpec spec;
  spec.label = label;
  spec.url = url;
  spec.title = label;
  return runtime_->create_window(spec);
}

bool Harness::wait_until(const std::function<bool()>& done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The loop blocks until something happens; a slow tick makes sure the deadline is seen.
  guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      met = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return met;
}

std::optional<nlohmann::json> Harness::wait_report(const std::string& kind, double seconds) {
  std::optional<nlohmann::json> found;
  wait_until(
      [&] {
        for (const auto& report : reports)
          if (report.value("kind", "") == kind) {
            found = report;
            return true;
          }
        return false;
      },
      seconds);
  return found;
}

}  // namespace shell::gtk::testing
