// Markup escaping: every character that ends text or a quoted value becomes a reference.
#include "base/markup.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkupEscaped, WritesTheFiveMarkupCharactersAsReferences) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"游戏 plain", "游戏 plain"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
      {"&amp;", "&amp;amp;"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::markup_escaped(c.text), c.escaped) << c.text;
}

}  // namespace
