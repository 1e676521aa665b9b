// Fuzzes the release manifest as the update check reads a server's answer: the strict JSON
// reader, then the manifest reader.
#include "base/json.h"
#include "fuzz_input.h"
#include "shell/facilities/updater/update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = base::json::parse(fuzz::text_of(data, size));
  if (!body) return 0;
  auto manifest = shell::updater::read_release_manifest(*body);
  if (manifest) (void)manifest->version.to_string();
  return 0;
}
