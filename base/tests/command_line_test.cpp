// Splitting a command line in the kernel's form, and reading this process's own.
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using namespace std::string_view_literals;

TEST(CommandLine, SplitsAtEachNulKeepingEmptyArgumentsAndAnUnendedLastOne) {
  struct Case {
    std::string_view raw;
    Args args;
  } cases[] = {
      {""sv, {}},
      {"/usr/bin/velmora\0"sv, {"/usr/bin/velmora"}},
      {"prog\0a b\0\0x|y\0"sv, {"prog", "a b", "", "x|y"}},
      {"prog\0\0\0"sv, {"prog", "", ""}},
      {"\0"sv, {""}},
      {"prog\0rewritten"sv, {"prog", "rewritten"}},
  };
  for (const auto& c : cases) EXPECT_EQ(base::split_command_line(c.raw), c.args) << c.raw.size();
}

TEST(CommandLine, ReadsThisProcesssOwn) {
  Args own = base::own_command_line();
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own[0].find("command_line_test"), std::string::npos) << own[0];
}

}  // namespace
