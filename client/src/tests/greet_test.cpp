// The command "greet": its argument rules, its reply, and names it leaves to the shell.
#include "client/src/greet.h"

#include <gtest/gtest.h>

#include "shell/headless/headless_runtime.h"

namespace {

struct Answer {
  bool answered = false;
  bool ok = false;
  nlohmann::json value;
};

// Calls the handler the way the channel does, and returns what the page received.
Answer call(const std::string& command, nlohmann::json args, bool raw = false,
            bool* handled = nullptr) {
  auto runtime = shell::headless::HeadlessRuntime::create();
  Answer answer;
  {
    shell::Invoke invoke(
        command, std::move(args), shell::Webview{runtime->handle(), "main"},
        [&](bool ok, nlohmann::json value) {
          answer = {true, ok, std::move(value)};
        },
        raw);
    bool h = client::greet(invoke);
    if (handled) *handled = h;
  }  // the channel releases the call here; an unanswered one fails as not found
  return answer;
}

const std::string kTail = "! This greeting was made by the client's native side!";

TEST(Greet, RepliesWithTheNameUnchanged) {
  for (const std::string& name :
       std::vector<std::string>{"", "玩家", "<b>x</b>\n\"'", std::string(10000, 'a')}) {
    auto answer = call("greet", {{"name", name}, {"other", 1}});
    ASSERT_TRUE(answer.ok) << name;
    EXPECT_EQ(answer.value, "Hello, " + name + kTail);
  }
}

TEST(Greet, BadArgumentsGetTheArgumentError) {
  struct Case {
    nlohmann::json args;
    bool raw;
  } cases[] = {{nlohmann::json::object(), false},
               {{{"name", nullptr}}, false},
               {{{"name", 5}}, false},
               {{{"name", true}}, false},
               {{{"name", {1, 2}}}, false},
               {{{"name", {{"a", 1}}}}, false},
               {nlohmann::json::array(), false},
               {{{"name", "x"}}, true}};
  for (const auto& c : cases) {
    bool handled = false;
    auto answer = call("greet", c.args, c.raw, &handled);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(answer.answered);
    EXPECT_FALSE(answer.ok) << c.args;
    auto text = answer.value.get<std::string>();
    EXPECT_NE(text.find("`name`"), std::string::npos) << text;
    EXPECT_NE(text.find("`greet`"), std::string::npos) << text;
  }
}

TEST(Greet, OtherNamesAreLeftToTheShell) {
  for (std::string name : {"Greet", " greet", "greet ", "greeting", "plugin:greet", ""}) {
    bool handled = true;
    auto answer = call(name, {{"name", "x"}}, false, &handled);
    EXPECT_FALSE(handled) << name;
    ASSERT_TRUE(answer.answered);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command " + name + " not found");
  }
}

}  // namespace
