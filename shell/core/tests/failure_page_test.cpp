// The failure page: the line for its window and case, and the program's texts and the page's
// address go in as text only.
#include <gtest/gtest.h>

#include "shell/builder.h"

namespace shell {
namespace {

PageFailureLines lines_of(const std::string& who) {
  return {who + " title", who + " load",  who + " answer",
          who + " error", who + " ended", who + " hung"};
}

TEST(FailurePage, HoldsTheLineOfItsWindowAndCase) {
  PageFailureTexts texts{lines_of("portal"), lines_of("game"), lines_of("popup"), "reload", "wait"};
  struct Case {
    WindowKind kind;
    PageFailure failure;
    std::string title, line;
  } cases[] = {
      {WindowKind::configured, PageFailure::load_failed, "portal title", "portal load"},
      {WindowKind::configured, PageFailure::process_ended, "portal title", "portal ended"},
      {WindowKind::page_window, PageFailure::no_answer, "game title", "game answer"},
      {WindowKind::page_window, PageFailure::process_ended, "game title", "game ended"},
      {WindowKind::popup, PageFailure::server_error, "popup title", "popup error"},
  };
  for (const Case& c : cases) {
    std::string html = page_failure_html(texts, c.kind, c.failure, "");
    EXPECT_NE(html.find("<title>" + c.title + "</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("<p>" + c.line + "</p>"), std::string::npos) << html;
  }
}

TEST(FailurePage, HoldsALinkBackAndEscapesEveryText) {
  PageFailureTexts texts;
  texts.configured.title = "标题<b>";
  texts.configured.process_ended = "已停止 & \"退出\"";
  texts.reload = "重新加载";
  std::string failed = page_failure_html(texts, WindowKind::configured, PageFailure::load_failed,
                                         "https://a.example/p?x=\"><script>alert(1)</script>");
  EXPECT_NE(failed.find("<title>标题&lt;b&gt;</title>"), std::string::npos) << failed;
  EXPECT_NE(failed.find("<a href=\"https://a.example/p?x=&quot;&gt;&lt;script&gt;alert(1)&lt;/"
                        "script&gt;\">重新加载</a>"),
            std::string::npos)
      << failed;
  EXPECT_EQ(failed.find("<script"), std::string::npos);

  std::string ended =
      page_failure_html(texts, WindowKind::configured, PageFailure::process_ended, "");
  EXPECT_NE(ended.find("已停止 &amp; &quot;退出&quot;"), std::string::npos) << ended;
  EXPECT_EQ(ended.find("<a "), std::string::npos);
}

}  // namespace
}  // namespace shell
