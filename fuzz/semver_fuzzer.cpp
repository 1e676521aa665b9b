// Fuzzes semantic versions: every line is read in both forms, written out again, and ordered
// against the line before it.
#include <optional>

#include "base/semver.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Lines lines(fuzz::text_of(data, size));
  std::optional<base::SemVer> previous;
  while (!lines.empty()) {
    std::string_view line = lines.next();
    (void)base::SemVer::parse_release_version(line);
    auto version = base::SemVer::parse(line);
    if (!version) continue;
    fuzz::check(version->to_string() == line, "a valid version is written as it was read");
    if (previous) {
      auto order = *previous <=> *version;
      fuzz::check((*version <=> *previous) == (0 <=> order), "the ordering is antisymmetric");
      fuzz::check((order == 0) == (*previous == *version), "equal in order only when equal");
      (void)base::compare_precedence(*previous, *version);
    }
    previous = std::move(version).value();
  }
  return 0;
}
