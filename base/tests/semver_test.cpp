// Semantic versions against the semver.org lists and regular expression, and this program's
// ordering.
#include "base/semver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

namespace {

using base::SemVer;

nlohmann::json load(const std::string& name) {
  std::ifstream in(std::string(SHARED_TESTDATA_DIR) + "/semver/" + name);
  EXPECT_TRUE(in) << name;
  return nlohmann::json::parse(in);
}

// Versions that the grammar accepts but whose numbers do not fit the 64-bit fields.
const std::set<std::string> kBeyond64Bits = {
    "99999999999999999999999.999999999999999999.99999999999999999",
};

SemVer must_parse(const std::string& text) {
  auto v = SemVer::parse(text);
  EXPECT_TRUE(v.ok()) << text << ": " << (v.ok() ? "" : v.message());
  return v.ok() ? v.value() : SemVer{};
}

TEST(SemVerGrammar, ValidAndInvalidListsAndTheRegularExpressionAgree) {
  auto lists = load("semver-valid-invalid.json");
  // The file's last line that is not a comment is the regular expression with numbered
  // groups, which std::regex (ECMAScript) reads as it is.
  std::ifstream in(std::string(SHARED_TESTDATA_DIR) + "/semver/semver-org-regex.txt");
  std::string line, numbered;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') numbered = line;
  }
  ASSERT_FALSE(numbered.empty());
  std::regex grammar(numbered);
  for (const auto& text : lists["valid"]) {
    std::string s = text.get<std::string>();
    EXPECT_TRUE(std::regex_match(s, grammar)) << s;
    auto v = SemVer::parse(s);
    if (kBeyond64Bits.count(s)) {
      ASSERT_FALSE(v.ok()) << s;
      EXPECT_NE(v.message().find("too large"), std::string::npos) << v.message();
      continue;
    }
    ASSERT_TRUE(v.ok()) << s << ": " << v.message();
    EXPECT_EQ(v->to_string(), s);
  }
  for (const auto& text : lists["invalid"]) {
    std::string s = text.get<std::string>();
    EXPECT_FALSE(std::regex_match(s, grammar)) << s;
    auto v = SemVer::parse(s);
    EXPECT_FALSE(v.ok()) << s << " parsed as " << v->to_string();
    if (!v.ok()) {
      EXPECT_EQ(v.message().rfind("invalid semantic version `" + s + "`: ", 0), 0u) << v.message();
    }
  }
  auto spec = load("semver-spec-precedence.json");
  for (const auto& text : spec["valid_examples"])
    EXPECT_EQ(must_parse(text).to_string(), text.get<std::string>());
}

TEST(SemVerPrecedence, ChainsAndPairsFromTheLists) {
  auto spec = load("semver-spec-precedence.json");
  for (const auto& chain : spec["ascending_chains"]) {
    for (size_t i = 1; i < chain.size(); ++i) {
      SemVer lo = must_parse(chain[i - 1]), hi = must_parse(chain[i]);
      EXPECT_TRUE(compare_precedence(lo, hi) < 0) << chain[i - 1] << " < " << chain[i];
      EXPECT_TRUE(lo < hi) << chain[i - 1] << " < " << chain[i];
    }
  }
  auto pairs = load("node-semver-comparisons.json");
  for (const auto& pair : pairs["strict_greater_than_pairs"]) {
    SemVer a = must_parse(pair[0]), b = must_parse(pair[1]);
    EXPECT_TRUE(compare_precedence(a, b) > 0) << pair[0] << " > " << pair[1];
    EXPECT_TRUE(a > b) << pair[0] << " > " << pair[1];
  }
  // The loose rows write some versions with a leading "v", which a release manifest's
  // reading removes.
  for (const auto& row : pairs["all_raw"]) {
    auto a = SemVer::parse_release_version(row[0].get<std::string>());
    auto b = SemVer::parse_release_version(row[1].get<std::string>());
    ASSERT_TRUE(a.ok() && b.ok()) << row.dump();
    EXPECT_TRUE(*a > *b) << row.dump();
  }
}

TEST(SemVerOrdering, BuildMetadataCountsAfterThePreRelease) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  const Case cases[] = {
      {"1.0.7", "1.0.7+2"},           // none ranks below any
      {"1.0.7-rc.1", "1.0.7"},        // a pre-release ranks below its release
      {"1.0.7+zzz", "1.0.8-beta.1"},  // the pre-release decides before the build
      {"1.0.0+2", "1.0.0+10"},        // numeric by value
      {"1.0.0+1", "1.0.0+01"},        // equal values: more leading zeros rank above
      {"1.0.0+99", "1.0.0+a"},        // numeric below alphanumeric
      {"1.0.0+B", "1.0.0+a"},         // alphanumeric by byte
      {"1.0.0+a", "1.0.0+a.0"},       // the longer list ranks above
      {"1.0.0-a+b", "1.0.0-a+b.c"},
      {"1.0.0+99999999999999999999998", "1.0.0+99999999999999999999999"},
  };
  for (const auto& c : cases) {
    SemVer lo = must_parse(c.lower), hi = must_parse(c.higher);
    EXPECT_TRUE(lo < hi) << c.lower << " < " << c.higher;
    EXPECT_TRUE(hi > lo) << c.higher << " > " << c.lower;
  }
  // Precedence alone ignores the build metadata.
  EXPECT_TRUE(compare_precedence(must_parse("1.0.7+2"), must_parse("1.0.7")) == 0);
  EXPECT_TRUE(compare_precedence(must_parse("1.0.0+01"), must_parse("1.0.0+1")) == 0);
  EXPECT_TRUE(must_parse("1.0.7+a.1") == must_parse("1.0.7+a.1"));
  EXPECT_FALSE(must_parse("1.0.7+1") == must_parse("1.0.7+01"));
}

TEST(SemVerRelease, LeadingLowerCaseVIsRemoved) {
  SemVer current = must_parse("1.0.7");
  EXPECT_EQ(current.to_string(), "1.0.7");
  EXPECT_TRUE(SemVer::parse_release_version("v1.0.8")->to_string() == "1.0.8");
  EXPECT_TRUE(*SemVer::parse_release_version("vvv1.0.8") > current);
  for (const char* bad : {"V1.0.8", "1.0", "v", "", "vV1.0.8", " 1.0.8", "v 1.0.8"})
    EXPECT_FALSE(SemVer::parse_release_version(bad).ok()) << bad;
  EXPECT_FALSE(SemVer::parse("v1.0.8").ok());
  EXPECT_TRUE(must_parse("18446744073709551615.0.0").major == UINT64_MAX);
  EXPECT_FALSE(SemVer::parse("18446744073709551616.0.0").ok());
}

}  // namespace
