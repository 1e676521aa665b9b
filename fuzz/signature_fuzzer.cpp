// Fuzzes minisign keys and signatures. The first byte picks what the rest is: "k" a public-key
// file, "s" a signature file over the bytes "fuzz data\n" checked with the demo key (both
// base64-encoded here, as the settings and manifests carry them), "K" and "S" the same given
// as the base64 text itself.
#include "base/base64.h"
#include "fuzz_input.h"
#include "shell/facilities/updater/signature.h"

namespace {

// The demo deployment's public key, as its settings carry it.
constexpr std::string_view kDemoPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzZENUREQjI3NUEyODRBOApSV1NvaEtKMXN0M1"
    "ZOclBRY2h3UWM1WWhKZnIwdVdJUVBzd1JpMk5tc01kcFJadEdUNlkwTmJSTgo=";
constexpr std::string_view kSignedData = "fuzz data\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = fuzz::text_of(data, size);
  if (text.empty()) return 0;
  char form = text[0];
  std::string rest(text.substr(1));
  if (form == 'k' || form == 's') rest = base::base64_encode(rest);
  if (form == 'k' || form == 'K') {
    (void)shell::updater::read_minisign_public_key(rest);
  } else {
    auto bytes = reinterpret_cast<const uint8_t*>(kSignedData.data());
    (void)shell::updater::verify_update_signature({bytes, kSignedData.size()}, rest, kDemoPubkey,
                                                  "1.0.8");
  }
  return 0;
}
