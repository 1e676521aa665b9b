// Fuzzes serving the program's own files. Line 1 is the request path, line 2 the configured
// policy ("" for none); the rest is served as a file's bytes to the content-type rules.
#include <map>
#include <string>

#include "fuzz_input.h"
#include "shell/assets/serve_asset.h"

namespace {

// A few files of each kind that the serving rules treat apart.
class MapStore final : public shell::AssetStore {
 public:
  std::optional<std::vector<uint8_t>> asset_store_get(std::string_view key) const override {
    static const std::map<std::string, std::string, std::less<>> kFiles{
        {"/index.html", "<!DOCTYPE html><title>start</title>"},
        {"/dialog.html", "<!doctype html>\xFF<p>dialog</p>"},
        {"/docs/index.html", "<html><p>docs</p>"},
        {"/main.js", "'use strict';\n"},
        {"/styles.css", "body { margin: 0 }\n"},
        {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/data.bin", std::string("\x00\x01\x02", 3)},
    };
    auto found = kFiles.find(key);
    if (found == kFiles.end()) return std::nullopt;
    return std::vector<uint8_t>(found->second.begin(), found->second.end());
  }
  std::vector<shell::StoredAsset> asset_store_iter() const override { return {}; }
  std::vector<shell::ScriptHash> asset_store_csp_hashes(std::string_view) const override {
    return {{shell::ScriptHashKind::script, "'sha256-S'"},
            {shell::ScriptHashKind::style, "'sha256-T'"}};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Lines lines(fuzz::text_of(data, size));
  std::string_view request = lines.next();
  std::string_view policy_text = lines.next();
  std::optional<shell::Csp> policy;
  if (!policy_text.empty()) policy = shell::Csp::parse(policy_text);
  static const MapStore store;
  auto response = shell::serve_asset(store, request, policy);
  fuzz::check(response.status == 200 || response.status == 404, "the status is 200 or 404");
  for (const auto& line : response.debug_log) {
    for (unsigned char c : line) fuzz::check(c >= 0x20 && c != 0x7F, "log lines hold no controls");
  }
  std::string_view rest = lines.rest();
  auto bytes = reinterpret_cast<const uint8_t*>(rest.data());
  (void)shell::asset_content_type({bytes, rest.size()}, shell::asset_request_text(request));
  (void)shell::escape_control_characters(shell::utf8_lossy(rest));
  return 0;
}
