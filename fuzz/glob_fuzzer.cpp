// Fuzzes label globs: line 1 is the pattern, every further line a text to match.
#include "base/glob.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Lines lines(fuzz::text_of(data, size));
  base::GlobError error;
  auto glob = base::Glob::compile(lines.next(), &error);
  if (!glob) return 0;
  while (!lines.empty()) (void)glob->matches(lines.next());
  return 0;
}
