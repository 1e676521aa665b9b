// What engine tests and the channel benchmark share: an in-memory store of the program's own
// pages and a GTK runtime that records what pages do; fixture pages come from the test support.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/assets/asset_store.h"
#include "shell/gtk/gtk_runtime.h"
#include "tests/support/page_server.h"
#include "tests/support/wait.h"

namespace shell::gtk::testing {

using test_support::Pages;
using test_support::PageServer;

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
  // Whether calls are kept; a benchmark's thousands of calls are not.
  bool record = true;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, CallerInfo>> calls_;
};

// A runtime on this thread with the page API and the facilities' scripts. Pages report with
// invoke("report", {...}); invoke("echo", {...}) answers its arguments.
class Harness {
 public:
  explicit Harness(std::map<std::string, std::string> own_pages = {},
                   std::optional<web_engine::MemoryLimits> memory = std::nullopt);
  ~Harness();

  GtkRuntime& runtime() { return *runtime_; }
  std::shared_ptr<GtkRuntime> shared() { return runtime_; }
  RecordingGate& gate() { return *gate_; }
  base::Result<void> open(const std::string& label, const std::string& url);
  // The engine's view in the window, under whatever the window lays over it.
  WebKitWebView* view(const std::string& label);

  // Runs the main loop until `done` holds, for at most `bound`; false on time-out.
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds bound = test_support::kPatience) {
    return test_support::loop_until(done, bound);
  }
  // The first report whose "kind" is `kind`, waited for.
  std::optional<nlohmann::json> wait_report(
      const std::string& kind, std::chrono::milliseconds bound = test_support::kPatience);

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
