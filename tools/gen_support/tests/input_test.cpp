// The generators' shared reading: the ${name} substitution and the origin rule of the
// deployment file.
#include "gen_support/input.h"

#include <gtest/gtest.h>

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

}  // namespace
