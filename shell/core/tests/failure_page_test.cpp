// The failure page: the program's texts and the page's address go in as text only.
#include <gtest/gtest.h>

#include "shell/builder.h"

namespace shell {
namespace {

TEST(FailurePage, HoldsTheTextsOfItsCaseAndALinkBackAllEscaped) {
  PageFailureTexts texts{"标题<b>", "无法连接", "已停止 & \"退出\"", "重新加载"};
  std::string failed = page_failure_html(texts, PageFailure::load_failed,
                                         "https://a.example/p?x=\"><script>alert(1)</script>");
  EXPECT_NE(failed.find("<title>标题&lt;b&gt;</title>"), std::string::npos) << failed;
  EXPECT_NE(failed.find("无法连接"), std::string::npos);
  EXPECT_EQ(failed.find("已停止"), std::string::npos);
  EXPECT_NE(failed.find("<a href=\"https://a.example/p?x=&quot;&gt;&lt;script&gt;alert(1)&lt;/"
                        "script&gt;\">重新加载</a>"),
            std::string::npos)
      << failed;
  EXPECT_EQ(failed.find("<script"), std::string::npos);

  std::string ended = page_failure_html(texts, PageFailure::process_ended, "");
  EXPECT_NE(ended.find("已停止 &amp; &quot;退出&quot;"), std::string::npos) << ended;
  EXPECT_EQ(ended.find("<a "), std::string::npos);
}

}  // namespace
}  // namespace shell
