// The generators' shared reading and writing: the ${name} substitution, the origin rule of the
// deployment file and C++ string literals.
#include "tools/gen_support/input.h"

#include <gtest/gtest.h>

#include "tools/gen_support/literal.h"

namespace {

TEST(Substitute, ReplacesNamesAndRefusesWhatWouldLeaveAHole) {
  const std::map<std::string, std::string> values = {
      {"origin", "http://localhost:8001"}, {"host", "a.example"}, {"empty", ""}};
  struct Case {
    const char* text;
    const char* result;  // or the error
    bool ok;
  };
  const Case cases[] = {
      {"plain", "plain", true},
      {"${origin}/pc.php", "http://localhost:8001/pc.php", true},
      {"https://${host}/${host}", "https://a.example/a.example", true},
      {"${nothing}", "\"${nothing}\" names no deployment value \"nothing\"", false},
      {"https://${empty}/",
       "\"https://${empty}/\" names the deployment value \"empty\", which is empty", false},
      {"${host", "unterminated \"${\" in \"${host\"", false},
  };
  for (const auto& c : cases) {
    auto out = gen_support::substitute(c.text, values);
    ASSERT_EQ(out.ok(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? *out : out.message(), c.result);
  }
}

TEST(Origin, IsASchemeAHostAndAPortOnly) {
  for (const char* text : {"http://localhost:8001", "https://a.example", "http://127.0.0.1:1"})
    EXPECT_TRUE(gen_support::is_origin(text)) << text;
  for (const char* text : {"http://localhost:8001/", "http://a.example//pc.php",
                           "http://a.example/x", "http://a.example?q", "http://u@a.example",
                           "http://A.example", "ftp://a.example", "a.example", ""})
    EXPECT_FALSE(gen_support::is_origin(text)) << text;
}

TEST(CppStringLiteral, HoldsExactlyTheBytes) {
  // An octal escape is followed by a digit here: three-digit escapes cannot take it in.
  EXPECT_EQ(gen_support::cpp_string_literal("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(gen_support::cpp_string_literal("?\?=\n7\xE6\xB8\xB8"),
            R"("\077\077=\0127\346\270\270")");
  EXPECT_EQ(gen_support::cpp_string_literal(""), R"("")");
}

}  // namespace
