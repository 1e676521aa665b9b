// Semantic versions (Semantic Versioning 2.0.0): parsing, the text form and the two orderings.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // the identifiers after "-", empty when none
  std::vector<std::string> build;        // the identifiers after "+", empty when none

  // The grammar of Semantic Versioning 2.0.0: three numbers without leading zeros, then
  // optional pre-release and build identifiers of [0-9A-Za-z-], none empty, numeric
  // pre-release identifiers without leading zeros. Numbers must fit in 64 bits.
  static Result<SemVer> parse(std::string_view text);

  // The version of a release manifest: every leading lower-case "v" is removed first
  // ("vv1.0.8" reads as 1.0.8); an upper-case "V" stays and makes the text invalid.
  static Result<SemVer> parse_release_version(std::string_view text);

  // "major.minor.patch", then "-" and the pre-release, then "+" and the build metadata.
  std::string to_string() const;

  // This program's ordering, by which an update counts as newer: major, minor, patch, the
  // pre-release by precedence, and then the build metadata, which is not ignored (none ranks
  // below any; identifiers left to right, numeric ones by value with more leading zeros
  // ranking above on equal values, numeric below alphanumeric, alphanumeric by bytes, the
  // longer list above). Two versions are equal only when every part is the same.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) = default;
};

// The precedence of semver.org, which ignores build metadata.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace base
