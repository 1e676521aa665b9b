// Which replies give a window nothing to show.
#include "shell/web_engine/page_loads.h"

#include <gtest/gtest.h>

namespace shell::web_engine {
namespace {

TEST(PageLoads, AnErrorWithNothingInItIsNoPage) {
  struct Case {
    unsigned status;
    std::string_view body;
    bool empty_error;
  } cases[] = {
      {500, "", true},          {503, " \r\n\t", true},
      {404, {"\0", 1}, true},   {500, "<h1>oops</h1>", false},
      {500, {"\0x", 2}, false}, {200, "", false},
      {302, "", false},         {399, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_empty_error_reply(c.status, c.body), c.empty_error) << c.status << " " << c.body;
}

}  // namespace
}  // namespace shell::web_engine
