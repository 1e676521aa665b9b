// The in-memory store and the recording runtime of the engine tests.
#include "fixture.h"

#include <chrono>

#include "shell/page_api/page_api.h"

namespace shell::gtk::testing {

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
  if (record) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(std::string(command), caller);
  }
  GateDecision decision;
  decision.route = split_command_key(command).is_facility ? GateDecision::Route::facility
                                                          : GateDecision::Route::app_handler;
  return decision;
}

std::vector<std::pair<std::string, CallerInfo>> RecordingGate::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

Harness::Harness(std::map<std::string, std::string> own_pages,
                 std::optional<web_engine::MemoryLimits> memory)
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
  runtime_ = std::make_shared<GtkRuntime>(std::move(context), std::move(hooks), memory);
  runtime_->attach_router(VELMORA_TEST_EXTENSION_DIR);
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

WebKitWebView* Harness::view(const std::string& label) {
  GtkWindow* window = runtime_->native_window(label);
  GtkWidget* overlay = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return overlay ? WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(overlay))) : nullptr;
}

std::optional<nlohmann::json> Harness::wait_report(const std::string& kind,
                                                   std::chrono::milliseconds bound) {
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
      bound);
  return found;
}

}  // namespace shell::gtk::testing
