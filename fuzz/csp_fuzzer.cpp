// Fuzzes the content-security policy reader: a policy it reads is written in a form that
// reads back to the same policy, also after a source is added.
#include "fuzz_input.h"
#include "shell/assets/serve_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto policy = shell::Csp::parse(fuzz::text_of(data, size));
  std::string written = policy.to_string();
  fuzz::check(shell::Csp::parse(written).to_string() == written, "a written policy reads back");
  policy.add_source("script-src", "'sha256-AAAA'");
  written = policy.to_string();
  fuzz::check(shell::Csp::parse(written).to_string() == written, "an extended policy reads back");
  return 0;
}
