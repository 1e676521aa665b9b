// What engine tests and the channel benchmark share: fixture pages on 127.0.0.1, an
// in-memory store of the program's own pages, and a GTK runtime that records what pages do.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "gtk_runtime.h"
#include "shell/assets/asset_store.h"

namespace shell::gtk::testing {

using Pages = std::map<std::string, std::string>;

// Serves fixed pages over HTTP/1.0 on 127.0.0.1 at a port the system picks.
class FixtureServer {
 public:
  // On `port`, or on one the system picks when it is 0.
  explicit FixtureServer(std::map<std::string, std::string> pages, int port = 0);
  ~FixtureServer();
  int port() const { return port_; }
  // The requests served so far, by path.
  int served(const std::string& path) const;
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }

 private:
  void serve();
  std::map<std::string, std::string> pages_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex served_mutex_;
  std::map<std::string, int> served_;
  std::thread thread_;
};

// The program's own pages for a test, by key ("/index.html").
class MemoryStore : public AssetStore {
 public:
  explicit MemoryStore(const std::map<std::string, std::string>& files)
      : files_(files.begin(), files.end()) {}
  std::optional<std::vector<std::uint8_t>> asset_store_get(std::string_view key) const override;
  std::vector<StoredAsset> asset_store_iter() const override;
  std::vector<ScriptHash> asset_store_csp_hashes(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

// A gate that admits every call and keeps the caller of each.
class RecordingGate : public CommandGate {
 public:
  GateDecision resolve(std::string_view command, const CallerInfo& caller) const override;
  std::vector<std::pair<std::string, CallerInfo>> calls() const;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, CallerInfo>> calls_;
};

// A runtime on this thread with the page API and the facilities' scripts. Pages report with
// invoke("report", {...}); invoke("echo", {...}) answers its arguments.
class Harness {
 public:
  explicit Harness(std::map<std::string, std::string> own_pages = {});
  ~Harness();

  GtkRuntime& runtime() { return *runtime_; }
  std::shared_ptr<GtkRuntime> shared() { return runtime_; }
  RecordingGate& gate() { return *gate_; }
  base::Result<void> open(const std::string& label, const std::string& url);

  // Runs the main loop until `done` holds, for at most `seconds`; false on time-out.
  bool wait_until(const std::function<bool()>& done, double seconds = 30);
  // The first report whose "kind" is `kind`, waited for.
  std::optional<nlohmann::json> wait_report(const std::string& kind, double seconds = 30);

  std::vector<nlohmann::json> reports;
  struct Load {
    std::string label;
    std::string url;
    PageLoadPhase phase;
  };
  std::vector<Load> loads;
  // Called for every call of the program's own commands, before it is answered.
  std::function<void(const Invoke&)> on_command;
  // Called for every page load after it was recorded.
  std::function<void(const Webview&, const PageLoadEvent&)> on_load;

 private:
  std::shared_ptr<RecordingGate> gate_;
  std::shared_ptr<GtkRuntime> runtime_;
};

}  // namespace shell::gtk::testing
