// Label globs: the compile errors with their positions, and whole-text matching.
#include "base/glob.h"

#include <gtest/gtest.h>

namespace {

using base::Glob;
using base::GlobError;

TEST(GlobCompile, ErrorsNameTheReasonAndTheCharacterPosition) {
  struct Case {
    const char* text;
    std::string_view message;
    std::size_t position;
  };
  const Case cases[] = {
      {"[abc", base::kGlobErrorInvalidRange, 0},
      {"ab[", base::kGlobErrorInvalidRange, 2},
      {"[]", base::kGlobErrorInvalidRange, 0},  // the "]" right after "[" belongs to the class
      {"[!]", base::kGlobErrorInvalidRange, 0},
      {"a**", base::kGlobErrorRecursiveWildcards, 0},
      {"**b", base::kGlobErrorRecursiveWildcards, 2},
      {"x/**y", base::kGlobErrorRecursiveWildcards, 4},
      {"***", base::kGlobErrorWildcards, 2},
      {"a/****", base::kGlobErrorWildcards, 4},
      {"\xC3\xA9\xC3\xA9[", base::kGlobErrorInvalidRange, 2},  // characters, not bytes
  };
  for (const Case& c : cases) {
    GlobError error;
    auto glob = Glob::compile(c.text, &error);
    ASSERT_FALSE(glob.ok()) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
    EXPECT_EQ(error.position, c.position) << c.text;
    EXPECT_EQ(glob.message(),
              std::string(c.message) + " at position " + std::to_string(c.position));
  }
}

TEST(GlobMatch, WholeTextsWithStarsClassesAndSeparators) {
  struct Case {
    const char* glob;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      // "*" takes everything, the empty label and both separators included.
      {"*", "", true},
      {"*", "main", true},
      {"*", "a/b\\c", true},
      {"*", ".hidden", true},
      // Literal text is compared exactly and whole.
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"", "", true},
      {"", "a", false},
      // "?" is exactly one character, multi-byte ones included.
      {"win-?", "win-1", true},
      {"win-?", "win-\xC3\xA9", true},
      {"win-?", "win-", false},
      {"win-?", "win-12", false},
      {"?", "/", true},
      // Stars in the middle back-track.
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*.*", "a.b.c", true},
      // Classes: ranges, negation, a leading "]" and a trailing "-" as members.
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[/]", "/", true},
      {"[!/]", "\\", true},
      // A separator in the glob matches either separator; there is no escape character.
      {"a/b", "a\\b", true},
      {"a\\b", "a/b", true},
      {"a\\*", "a/xyz", true},
      // "**" is a whole component, takes its separator along, and merges with a neighbour.
      {"**/x", "x", true},
      {"**/x", "a/b/x", true},
      {"a/**", "a/", true},
      {"a/**", "a/b/c", true},
      {"a/**", "a", false},
      {"a/**/**/b", "a/b", true},
      {"**", "", true},
  };
  for (const Case& c : cases) {
    auto glob = Glob::compile(c.glob);
    ASSERT_TRUE(glob.ok()) << c.glob << ": " << glob.message();
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.glob << " vs " << c.text;
  }
}

}  // namespace
