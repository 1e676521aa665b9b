// Semantic versions: the Semantic Versioning 2.0.0 grammar and the orderings of this program.
#include "base/semver.h"

#include <algorithm>

namespace base {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Compares two digit strings by value, whatever their length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    size_t i = s.find_first_not_of('0');
    return i == std::string_view::npos ? std::string_view() : s.substr(i);
  };
  std::string_view sa = strip(a), sb = strip(b);
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  int c = sa.compare(sb);
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  // Byte order with unsigned bytes; the identifiers are ASCII, so this is also ASCII order.
  int c = a.compare(b);
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

// Identifier lists compared left to right, the longer list above when all shared ones are
// equal. With `count_zeros`, equal numeric values rank by the number of leading zeros.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b, bool count_zeros) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool na = is_digits(a[i]), nb = is_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (na && nb) {
      c = compare_numeric(a[i], b[i]);
      if (c == 0 && count_zeros) c = a[i].size() <=> b[i].size();
    } else if (na != nb) {
      c = na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = compare_text(a[i], b[i]);
    }
    if (c != 0) return c;
  }
  return a.size() <=> b.size();
}

Result<uint64_t> parse_number(std::string_view s, const char* what) {
  if (s.empty()) return Error{std::string("empty ") + what + " number"};
  if (!is_digits(s)) return Error{std::string("the ") + what + " number is not a number"};
  if (s.size() > 1 && s[0] == '0')
    return Error{std::string("the ") + what + " number has a leading zero"};
  uint64_t value = 0;
  for (char c : s) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10)
      return Error{std::string("the ") + what + " number is too large"};
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  const char* what = pre_release ? "pre-release" : "build metadata";
  for (auto part : split(s, '.')) {
    if (part.empty()) return Error{std::string("empty ") + what + " identifier"};
    if (!std::all_of(part.begin(), part.end(), is_identifier_char))
      return Error{std::string("invalid character in ") + what + " identifier `" +
                   std::string(part) + "`"};
    if (pre_release && part.size() > 1 && part[0] == '0' && is_digits(part))
      return Error{"numeric pre-release identifier `" + std::string(part) + "` has a leading zero"};
    out.emplace_back(part);
  }
  return out;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  auto fail = [&](const std::string& reason) {
    return Error{"invalid semantic version `" + std::string(text) + "`: " + reason};
  };
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  bool has_build = false, has_pre = false;
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  auto numbers = split(rest, '.');
  if (numbers.size() != 3) return fail("expected three numbers separated by dots");
  SemVer v;
  uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(numbers[i], names[i]);
    if (!n) return fail(n.message());
    *fields[i] = *n;
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre_text, true);
    if (!ids) return fail(ids.message());
    v.pre_release = std::move(ids).value();
  }
  if (has_build) {
    auto ids = parse_identifiers(build_text, false);
    if (!ids) return fail(ids.message());
    v.build = std::move(ids).value();
  }
  return v;
}

Result<SemVer> SemVer::parse_release_version(std::string_view text) {
  size_t skip = text.find_first_not_of('v');
  return parse(skip == std::string_view::npos ? std::string_view() : text.substr(skip));
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out += lead;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i) out += '.';
      out += ids[i];
    }
  };
  join('-', pre_release);
  join('+', build);
  return out;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version without a pre-release ranks above the same version with one.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  return compare_identifiers(a.pre_release, b.pre_release, false);
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  // No build metadata ranks below any; the shared-prefix rule covers that, as an empty
  // list is shorter than every other.
  return compare_identifiers(a.build, b.build, true);
}

}  // namespace base
