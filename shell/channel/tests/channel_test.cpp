// The command channel's reading, routing and window requests, against the headless backend.
#include "shell/channel/channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/assembly/page_commands.h"
#include "shell/headless/headless_runtime.h"

namespace shell::channel {
namespace {

struct Answer {
  bool ok = false;
  nlohmann::json value;
};

// A stand-in for the gate's opener scope: it admits every address but those that hold
// "refused", and keeps what it was asked.
class StandInScopes : public CommandScopes {
 public:
  base::Result<void> check_open_url(std::string_view url,
                                    std::optional<std::string_view> with) const override {
    asked.emplace_back(std::string(url), with ? std::optional<std::string>(*with) : std::nullopt);
    if (url.find("refused") != std::string_view::npos)
      return base::make_error("error deserializing scope: refused by the stand-in");
    return base::ok();
  }
  mutable std::vector<std::pair<std::string, std::optional<std::string>>> asked;
};

// Admits every facility command, as a grant for every page would; the opener's commands run
// under the stand-in scopes, unless the gate is told to give them none.
class AdmitAllGate : public CommandGate {
 public:
  GateDecision resolve(std::string_view command, const CallerInfo&) const override {
    GateDecision d;
    d.route = split_command_key(command).is_facility ? GateDecision::Route::facility
                                                     : GateDecision::Route::app_handler;
    if (command.substr(0, 14) == "plugin:opener|" && !without_scopes) d.scopes = scopes;
    return d;
  }
  std::shared_ptr<StandInScopes> scopes = std::make_shared<StandInScopes>();
  bool without_scopes = false;
};

class RecordingHost : public WindowHost {
 public:
  explicit RecordingHost(headless::HeadlessRuntime& rt) : rt_(rt) {}
  base::Result<void> create_page_window(const PageWindowRequest& request) override {
    requests.push_back(request);
    rt_.add_window(request.label);
    return base::ok();
  }
  std::pair<double, double> display_size() override { return {1280, 1024}; }
  std::size_t page_window_count() override { return requests.size(); }
  // Answers each dialog at once from `answers` while it holds any, else keeps it open.
  void show_page_dialog(const MessageDialog& dialog, std::function<void(bool)> done) override {
    dialogs.push_back(dialog);
    if (answers.empty()) return open.push_back(std::move(done));
    bool answer = answers.front();
    answers.erase(answers.begin());
    done(answer);
  }
  std::vector<PageWindowRequest> requests;
  std::vector<MessageDialog> dialogs;
  std::vector<bool> answers;
  std::vector<std::function<void(bool)>> open;

 private:
  headless::HeadlessRuntime& rt_;
};

class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() : rt(headless::HeadlessRuntime::create()), host(*rt) { rt->add_window("main"); }

  Answer call(std::string command, nlohmann::json args = nlohmann::json::object(),
              std::string origin = "https://portal.example", bool admit = true) {
    ChannelCall c;
    c.command = std::move(command);
    c.args = std::move(args);
    c.caller.origin = std::move(origin);
    c.caller.page_url = c.caller.origin + "/page";
    return route(std::move(c), admit);
  }

  // A call as the bridge's message text carries it, from the top frame of the main window.
  Answer call_written(const std::string& command, const std::string& args_text) {
    auto c = parse_channel_message("7\n1\nhttps://portal.example\nhttps://portal.example/page\n" +
                                   args_text + "\n" + command);
    EXPECT_TRUE(c.ok()) << c.message();
    if (!c) return {};
    return route(std::move(c.value()), true);
  }

  Answer route(ChannelCall c, bool admit) {
    auto answer = route_later(std::move(c), admit);
    EXPECT_TRUE(answer->has_value()) << "not answered";
    return answer->value_or(Answer{});
  }

  // The answer of a call that may come later; from the window `window`.
  std::shared_ptr<std::optional<Answer>> route_later(ChannelCall c, bool admit,
                                                     const std::string& window = "main") {
    auto& router = routers[admit];
    if (!router)
      router = std::make_unique<Router>(
          rt->handle(), handler,
          admit ? std::shared_ptr<const CommandGate>(gate) : std::make_shared<DenyAllGate>(), host,
          page_commands());
    c.caller.window_label = window;
    c.caller.webview_label = window;
    auto answer = std::make_shared<std::optional<Answer>>();
    router->handle(std::move(c), [answer](bool ok, nlohmann::json value) {
      EXPECT_FALSE(answer->has_value()) << "answered twice";
      *answer = Answer{ok, std::move(value)};
    });
    return answer;
  }

  std::shared_ptr<headless::HeadlessRuntime> rt;
  RecordingHost host;
  std::unique_ptr<Router> routers[2];
  std::shared_ptr<AdmitAllGate> gate = std::make_shared<AdmitAllGate>();
  CommandHandler handler = [](Invoke& invoke) {
    if (invoke.command() != "echo") return false;
    invoke.resolve(invoke.args());
    return true;
  };
};

// The bridge's message: page, frame position, origin and address on lines of their own, then
// the arguments and, to the end, the command, which may hold anything.
std::string message(const std::string& args, const std::string& command, std::string page = "11",
                    std::string top = "1") {
  return page + "\n" + top + "\nnull\nhttps://a.example/f\n" + args + "\n" + command;
}

TEST(ChannelMessage, ReadsTheBridgeEnvelope) {
  auto call =
      parse_channel_message(message(R"({"value":"x"})", "plugin:window|set_title", "11", "0"));
  ASSERT_TRUE(call.ok()) << call.message();
  EXPECT_EQ(call->command, "plugin:window|set_title");
  EXPECT_EQ(call->args, nlohmann::json({{"value", "x"}}));
  EXPECT_EQ(call->caller.origin, "null");
  EXPECT_EQ(call->caller.page_url, "https://a.example/f");
  EXPECT_FALSE(call->caller.top_frame);
  EXPECT_EQ(call->page_id, 11u);
  // Without the engine's page the call names none; a command is read to the end, line breaks
  // and all; null arguments are none.
  auto bare = parse_channel_message(message("null", "a\nb\n", ""));
  ASSERT_TRUE(bare.ok()) << bare.message();
  EXPECT_FALSE(bare->page_id.has_value());
  EXPECT_EQ(bare->command, "a\nb\n");
  EXPECT_EQ(bare->args, nlohmann::json::object());
  EXPECT_TRUE(bare->caller.top_frame);
}

TEST(Frames, OwnPagesShowInFramesOnlyInsideOwnPages) {
  struct Case {
    const char* frame;
    const char* top;
    bool allowed;
  };
  const Case cases[] = {
      {"velmora://localhost/dialog.html", "velmora://localhost/index.html", true},
      {"velmora://localhost/dialog.html", "http://localhost:8001/pc.php", false},
      {"velmora://localhost/dialog.html", "https://localhost/", false},
      {"velmora://localhost/dialog.html", "", false},
      {"velmora://other/dialog.html", "http://localhost:8001/", false},
      {"VELMORA://localhost/x", "about:blank", false},
      {"velmora://localhost/dialog.html", "velmora://other/", false},
      {"http://localhost:8001/frame.html", "https://example.com/", true},
      {"about:blank", "http://localhost:8001/", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_show_in_frame(c.frame, c.top), c.allowed) << c.frame << " in " << c.top;
}

TEST(ChannelMessage, RefusesMalformedOversizedAndDeepMessages) {
  std::string deep = R"({"a":)" + std::string(100000, '[') + "]}";
  std::string shallow_enough = R"({"a":)" + std::string(kMaxNestingDepth - 1, '[') +
                               std::string(kMaxNestingDepth - 1, ']') + "}";
  // One level more than the bound, in a text that is JSON, and in one that is not before it.
  std::string one_too_deep =
      R"({"a":)" + std::string(kMaxNestingDepth, '[') + std::string(kMaxNestingDepth, ']') + "}";
  std::string broken_and_deep = R"({"a":1,,)" + std::string(100, '[');
  std::string big = R"({"a":")" + std::string(kMaxMessageBytes, 'x') + "\"}";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "not a call of the bridge"},
      {"11\n1\no\nh\n{}", "not a call of the bridge"},
      {"eleven\n1\no\nh\n{}\nc", "not a call of the bridge"},
      {"-1\n1\no\nh\n{}\nc", "not a call of the bridge"},
      {"11\nyes\no\nh\n{}\nc", "not a call of the bridge"},
      {message("{}", ""), "names no command"},
      {message("", "c"), "not valid JSON"},
      {message(R"({"a":)", "c"), "not valid JSON"},
      {message(R"({"a":1} {})", "c"), "not valid JSON"},
      {message("[1]", "c"), "`args` is not an object"},
      {message("7", "c"), "`args` is not an object"},
      {message(deep, "c"), "nested deeper than"},
      {message(one_too_deep, "c"), "nested deeper than"},
      {message(broken_and_deep, "c"), "nested deeper than"},
      {message(big, "c"), "larger than"},
  };
  for (const auto& c : cases) {
    auto call = parse_channel_message(c.text);
    ASSERT_FALSE(call.ok()) << c.text.substr(0, 80);
    EXPECT_NE(call.message().find(c.error), std::string::npos) << call.message();
  }
  EXPECT_TRUE(parse_channel_message(message(shallow_enough, "c")).ok());
  // Brackets inside texts do not nest.
  EXPECT_TRUE(
      parse_channel_message(message(R"({"a":")" + std::string(1000, '[') + R"("})", "c")).ok());
}

// Whether two trees are the same down to the kind of each number.
bool same_tree(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !same_tree(it.value(), b[it.key()])) return false;
    return true;
  }
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!same_tree(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

TEST(ChannelMessage, ArgumentsReadAsTheGeneralJsonReaderReadsThem) {
  // Each value stands as the one argument of an object; the last ones are whole arguments.
  const std::vector<std::string> values = {
      // numbers: kinds, bounds, and what is not a number
      "0", "-0", "7", "-7", "1.5", "-0.25", "1e5", "1E+2", "-1e-2", "0.1e1", "123456789.125",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "1e308", "1e309", "-1e400", "1e-400", "4.9e-324", "01", "-01", "1.",
      ".5", "-", "+1", "1e", "1e+", "0x10", "1.5.5", "--1", "NaN", "Infinity",
      // texts: escapes, code points, and bytes that are not UTF-8
      R"("")", R"("plain")", R"("\"\\\/\b\f\n\r\t")", R"("\u0000")", R"("\u00e9\u20AC")",
      R"("\ud83d\ude00")", R"("\x")", R"("\u12")", R"("\u12G4")", "\"\x01\"", "\"a\tb\"",
      "\"\xC3\xA9\"", "\"\xE2\x82\xAC\"", "\"\xF0\x9F\x98\x80\"", "\"\xC0\x80\"", "\"\xC1\xBF\"",
      "\"\xE0\x80\x80\"", "\"\xED\xA0\x80\"", "\"\xF0\x80\x80\x80\"", "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"", "\"\x80\"", "\"\xE2\x82\"", "\"\xE2\x82", "\"abc",
      // literals and structure
      "true", "false", "null", "tru", "nulll", "True", "[]", "[1,[2,{}]]", "[1,]", "[,1]", "[1 2]",
      R"({"a":1,"a":{"b":2}})", R"({"a":1,})", "{,}", R"({"a" 1})", R"({"a":1 "b":2})", "{1:2}",
      " \t\r[ 1 , 2 ] ", "[1]\f", "[\v1]"};
  std::vector<std::string> texts;
  for (const auto& value : values) texts.push_back(R"({"v":)" + value + "}");
  for (std::string whole : {"\xEF\xBB\xBF{}", "\xEF\xBB{}", " {} ", "{}x", "{}{}", "{} \r\t"})
    texts.push_back(whole);
  for (const auto& text : texts) {
    auto general = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    auto call = parse_channel_message(message(text, "c"));
    ASSERT_EQ(call.ok(), !general.is_discarded()) << text << ": " << call.message();
    if (call) {
      EXPECT_TRUE(same_tree(call->args, general)) << text << ": " << call->args.dump();
    }
  }
  // Where the general reader stops at a NUL byte as at the end of the text, the channel reads
  // on and refuses what follows the value.
  for (const std::string& text : {std::string("{}\0", 3), std::string("{}\0{]", 5)}) {
    EXPECT_FALSE(parse_channel_message(message(text, "c")).ok()) << text.size();
  }
}

TEST(ChannelMessage, LoneSurrogatesInTextsReadAsReplacementCharacters) {
  const std::string head = R"({"t":")";
  struct Case {
    std::string escaped;
    std::string read;
  } cases[] = {
      {R"(a\ud800b)", "a\uFFFDb"},                    // a high half alone
      {R"(\udc00)", "\uFFFD"},                        // a low half alone
      {R"(\uDBFF\u0041)", "\uFFFDA"},                 // a high half before another escape
      {R"(\ud83d\ude00)", "\U0001F600"},              // a pair stays one character
      {R"(\ud83d\ud83d\ude00)", "\uFFFD\U0001F600"},  // a lone half before a pair
      {R"(\\ud800)", "\\ud800"},                      // an escaped backslash, no escape
      {R"(\u00e9\ud800)", "\u00e9\uFFFD"},
  };
  for (const auto& c : cases) {
    auto call = parse_channel_message(message(head + c.escaped + "\"}", "c"));
    ASSERT_TRUE(call.ok()) << c.escaped << ": " << call.message();
    EXPECT_EQ(call->args["t"], c.read) << c.escaped;
  }
}

TEST(ChannelSender, TheViewOfTheEnginesPageOrTheManagersOnlyView) {
  using Labels = std::vector<std::string>;
  const std::map<std::string, std::uint64_t> pages = {{"main", 11}, {"popup-1", 20}};
  auto page_of = [&](const std::string& label) { return pages.at(label); };
  struct Case {
    Labels group;
    std::optional<std::uint64_t> page;
    const char* sender;  // null: not known
  } cases[] = {
      {{"main"}, 11, "main"},
      {{"main", "popup-1"}, 11, "main"},
      {{"main", "popup-1"}, 20, "popup-1"},
      // A page that is not one of the manager's views is not taken from elsewhere.
      {{"main"}, 20, nullptr},
      {{"main", "popup-1"}, 99, nullptr},
      // Without the engine's page only a manager of one view knows its sender.
      {{"main"}, std::nullopt, "main"},
      {{"main", "popup-1"}, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const std::string* sender = sender_of(c.group, c.page, page_of);
    if (c.sender)
      EXPECT_EQ(sender ? *sender : "(none)", c.sender);
    else
      EXPECT_EQ(sender, nullptr) << *sender;
  }
  EXPECT_EQ(unknown_sender().message, "the window that sent the call is not known");
}

TEST(WindowRequests, NewWindowsAndThePagesRoomForThem) {
  const std::set<std::string, std::less<>> open = {"main", "game"};
  auto is_open = [&](std::string_view label) { return open.count(label) > 0; };
  struct Case {
    std::string label;
    std::optional<std::string> parent;
    const char* error;  // empty: accepted
  } cases[] = {
      {"w", std::nullopt, ""},
      {"w", "main", ""},
      {"a-b/c:d_E9", std::nullopt, ""},
      {"main", std::nullopt, "a window with the label `main` already exists"},
      {"w", "gone", "the parent window `gone` does not exist"},
      {"", std::nullopt, "window labels may hold only"},
      {"a b", std::nullopt, "window labels may hold only"},
      {std::string(kMaxLabelBytes + 1, 'l'), std::nullopt, "window labels may hold only"},
  };
  for (const auto& c : cases) {
    auto checked = check_new_window(c.label, c.parent, is_open);
    EXPECT_EQ(checked.ok(), !*c.error) << c.label;
    if (!checked) {
      EXPECT_EQ(checked.message().find(c.error), 0u) << checked.message();
    }
  }
  EXPECT_TRUE(check_page_window_room(kMaxPageWindows - 1).ok());
  EXPECT_EQ(check_page_window_room(kMaxPageWindows).message(),
            "pages may keep at most 64 windows open at once");
}

TEST(Popups, WhatTheEnginesWindowOpenMayMakeAndItsLabel) {
  const std::set<std::string, std::less<>> open = {"main", "popup-1", "taken"};
  auto is_open = [&](std::string_view label) { return open.count(label) > 0; };
  const std::string remote = "https://portal.example/pc.php";
  const std::string own = "velmora://localhost/index.html";
  struct Case {
    std::string address, opener, name;
    const char* label;  // null: refused
  } cases[] = {
      {"https://a.example/", remote, "", "popup-2"},
      {"http://a.example/", remote, "game", "game"},
      {"", remote, "_blank", "popup-2"},
      {"about:blank", remote, "taken", "popup-2"},
      {"https://a.example/", remote, "a b", "popup-2"},
      {"https://a.example/", remote, std::string(kMaxLabelBytes + 1, 'n'), "popup-2"},
      {"velmora://localhost/dialog.html", own, "", "popup-2"},
      {"velmora://localhost/dialog.html", remote, "", nullptr},
      {"velmora://localhost:1/dialog.html", own, "", nullptr},
      {"file:///etc/passwd", own, "", nullptr},
      {"javascript:alert(1)", remote, "", nullptr},
      {"data:text/html,x", remote, "", nullptr},
  };
  for (const auto& c : cases) {
    unsigned made = 1;
    auto plan = plan_popup(c.address, c.opener, c.name, 1, is_open, made);
    ASSERT_EQ(plan.ok(), c.label != nullptr) << c.address << " from " << c.opener;
    if (!plan) continue;
    EXPECT_EQ(plan->label, c.label) << c.address;
    EXPECT_EQ(plan->title, config::kDefaultWindowTitle);
  }
  unsigned made = 0;
  EXPECT_FALSE(plan_popup("https://a.example/", remote, "", kMaxPageWindows, is_open, made).ok());

  const std::pair<double, double> display{1280, 1024};
  using Size = std::pair<double, double>;
  EXPECT_EQ(popup_size(420, 310, false, display), Size(420, 310));
  EXPECT_EQ(popup_size(0, 0, false, display), Size(800, 600));
  EXPECT_EQ(popup_size(100, 100, true, display), Size(800, 600));
  EXPECT_EQ(popup_size(5000, 5000, false, display), Size(1280, 1024));
  EXPECT_EQ(popup_size(800, 600, false, {640, 480}), Size(640, 480));
}

TEST(ChannelReply, TextIsWhatTheGeneralWriterWritesWithBrokenTextReplaced) {
  const std::vector<nlohmann::json> values = {
      nullptr,
      true,
      false,
      0,
      -7,
      std::uint64_t{18446744073709551615u},
      std::int64_t{-9223372036854775807 - 1},
      1.5,
      -0.0,
      1e300,
      0.1,
      3.0,
      "",
      "plain",
      "\"quoted\" \\ /",
      std::string("\x00\x01\x1f\x7f", 4),
      "\b\f\n\r\t",
      "\u00e9\u20ac\U0001F600",
      "\xC3",
      "a\xC0\x80z",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "ok\xE2\x82",
      "\xFF\xFEtail",
      nlohmann::json::array(),
      nlohmann::json::object(),
      {1, "two", {{"three", 3}}},
      {{"b", {1, 2}}, {"a", {{"\xC3", "x"}}}, {"\n", nullptr}},
      nlohmann::json::binary({1, 2, 3})};
  for (const auto& value : values) {
    const std::string general =
        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(reply_text(true, value), R"({"ok":true,"value":)" + general + "}") << general;
    EXPECT_EQ(reply_text(false, value), R"({"ok":false,"value":)" + general + "}") << general;
  }
}

TEST(ChannelReply, ReleasedValuesAreNullHoweverDeep) {
  std::vector<nlohmann::json> values;
  values.push_back(nlohmann::json::parse(R"({"a":[1,{"b":"c"}],"d":{}})"));
  values.push_back("text");
  // Far deeper than the channel's bound, which the library's destruction takes apart.
  nlohmann::json& deep = values.emplace_back(nlohmann::json::array());
  nlohmann::json* inner = &deep;
  for (int i = 0; i < 100000; ++i) inner = &inner->emplace_back(nlohmann::json::array());
  for (auto& value : values) {
    release_json(value);
    EXPECT_TRUE(value.is_null());
  }
}

TEST(ChannelReply, AnswersOnceWhateverIsCalledAndWhereverTheLastCopyEnds) {
  std::vector<Answer> delivered;
  std::mutex mutex;
  auto deliver = [&](bool ok, nlohmann::json value) {
    std::lock_guard lock(mutex);
    delivered.push_back({ok, std::move(value)});
  };
  {
    Invoke::Reply reply = answer_once(deliver);
    Invoke::Reply copy = reply;
    reply(true, 1);
    copy(false, "second");
    reply(true, 3);
  }
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(delivered[0].ok);
  EXPECT_EQ(delivered[0].value, 1);

  // A reply that every holder drops is answered with an error, once, by the last holder.
  delivered.clear();
  {
    Invoke::Reply reply = answer_once(deliver);
    std::thread holder([copy = reply] {});
    holder.join();
  }
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_FALSE(delivered[0].ok);
  EXPECT_EQ(delivered[0].value, "the call ended without an answer");

  // Copies answered from many threads at once: exactly one answer goes out.
  delivered.clear();
  {
    Invoke::Reply reply = answer_once(deliver);
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i) racers.emplace_back([reply, i] { reply(true, i); });
    for (auto& t : racers) t.join();
  }
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(ChannelTest, ProgramCommandsGoToTheHandlerAndUnknownOnesAreNotFound) {
  // Page text comes back as the same JSON value, byte for byte.
  nlohmann::json text = {{"t", "</script><img src=x onerror=alert(1)>\"'`\\\u2028"}};
  auto echoed = call("echo", text, "https://portal.example", /*admit=*/false);
  EXPECT_TRUE(echoed.ok);
  EXPECT_EQ(echoed.value, text);

  auto unknown = call("greetz", {}, "https://portal.example", false);
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "Command greetz not found");
  // Only the exact lower-case prefix makes a facility command.
  auto cased = call("Plugin:window|set_title", {}, "https://portal.example", false);
  EXPECT_EQ(cased.value, "Command Plugin:window|set_title not found");
}

TEST_F(ChannelTest, WithoutPermissionDataNoFacilityCommandIsAdmitted) {
  auto refused =
      call("plugin:window|set_title", {{"value", "x"}}, std::string(kAssetOrigin), false);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Command plugin:window|set_title not allowed by ACL");
  EXPECT_TRUE(rt->window("main").title.empty());
}

TEST_F(ChannelTest, WindowCommandsActOnTheNamedOrTheCallersWindow) {
  rt->add_window("other", [](auto& w) { w.minimized = true; });
  EXPECT_TRUE(call("plugin:window|set_title", {{"value", "Caller"}}).ok);
  EXPECT_EQ(rt->window("main").title, "Caller");
  EXPECT_TRUE(call("plugin:window|set_title", {{"label", "other"}, {"value", "Other"}}).ok);
  EXPECT_EQ(rt->window("other").title, "Other");
  EXPECT_TRUE(call("plugin:window|unminimize", {{"label", "other"}}).ok);
  EXPECT_FALSE(rt->window("other").minimized);
  EXPECT_TRUE(call("plugin:window|set_focus", {{"label", "other"}}).ok);

  auto all = call("plugin:window|get_all_windows");
  EXPECT_EQ(all.value, nlohmann::json({"main", "other"}));

  EXPECT_FALSE(call("plugin:window|set_focus", {{"label", "gone"}}).ok);
  EXPECT_FALSE(call("plugin:window|set_title", {{"value", 3}}).ok);
  EXPECT_FALSE(call("plugin:window|unminimize", {{"label", 3}}).ok);
}

TEST_F(ChannelTest, AdmittedCommandsTheShellLacksAreNotFoundByName) {
  EXPECT_EQ(call("plugin:window|fly").value, "Command fly not found");
  EXPECT_EQ(call("plugin:path|join").value, "Command join not found");
  EXPECT_EQ(call("plugin:window|set_title|more", {{"value", "x"}}).value,
            "Command set_title not found");
  EXPECT_EQ(call("plugin:path").value, "Command  not found");
  EXPECT_EQ(call("plugin:app|version").value, rt->context().config.appVersion);
}

TEST_F(ChannelTest, PageWindowsTakeOnlyThePageApiOptions) {
  auto made =
      call("plugin:webview|create_webview_window", {{"label", "abc"},
                                                    {"options",
                                                     {{"url", "https://game.example/play?x=1"},
                                                      {"width", 1250},
                                                      {"height", 820},
                                                      {"theme", "DAR\xE2\x84\xAA"},
                                                      {"center", true},
                                                      {"resizable", false},
                                                      {"visible", true},
                                                      {"parent", "main"}}}});
  ASSERT_TRUE(made.ok) << made.value;
  ASSERT_EQ(host.requests.size(), 1u);
  const auto& r = host.requests[0];
  EXPECT_EQ(r.label, "abc");
  EXPECT_EQ(r.url, "https://game.example/play?x=1");
  EXPECT_FALSE(r.title.has_value());
  EXPECT_EQ(r.width, 1250);
  EXPECT_EQ(r.height, 820);
  EXPECT_EQ(r.theme, PageWindowRequest::Theme::dark);
  EXPECT_TRUE(r.center);
  EXPECT_FALSE(r.resizable);
  EXPECT_EQ(r.parent, "main");
  // A child window's page shares the web process of the view that asked for it.
  EXPECT_EQ(r.opener_view, "main");

  auto again = call("plugin:webview|create_webview_window",
                    {{"label", "abc"}, {"options", {{"url", "https://game.example/"}}}});
  EXPECT_EQ(again.value, "a window with the label `abc` already exists");
  EXPECT_EQ(host.requests.size(), 1u);
  // A window without a parent stands on its own.
  ASSERT_TRUE(call("plugin:webview|create_webview_window",
                   {{"label", "own"}, {"options", {{"url", "https://game.example/"}}}})
                  .ok);
  ASSERT_EQ(host.requests.size(), 2u);
  EXPECT_FALSE(host.requests[1].opener_view.has_value());
}

TEST_F(ChannelTest, PageWindowRequestsThatAreRefused) {
  struct Case {
    std::string label;
    nlohmann::json options;
    std::string origin;
    std::string error;
  } cases[] = {
      {"w",
       {{"url", "https://a.example/"}, {"decorations", false}},
       "https://p.example",
       "option `decorations`: not accepted"},
      {"w",
       {{"url", "https://a.example/"}, {"userAgent", "x"}},
       "https://p.example",
       "option `userAgent`"},
      {"w", {{"url", "file:///etc/passwd"}}, "https://p.example", "only http and https"},
      {"w", {{"url", "javascript:alert(1)"}}, "https://p.example", "only http and https"},
      {"w", {{"url", "data:text/html,x"}}, std::string(kAssetOrigin), "only http and https"},
      {"w",
       {{"url", "velmora://localhost/index.html"}},
       "https://p.example",
       "only http and https"},
      {"w", {{"url", "dialog.html"}}, "https://p.example", "absolute http or https"},
      {"w", nlohmann::json::object(), "https://p.example", "absolute http or https"},
      {"w", {{"url", ""}}, std::string(kAssetOrigin), "absolute http or https"},
      {"w", {{"url", 5}}, "https://p.example", "option `url`: data did not match any variant"},
      {"w",
       {{"url", "https://a.example/"}, {"width", "wide"}},
       "https://p.example",
       "option `width`: invalid type: string \"wide\", expected a number"},
      {"w",
       {{"url", "https://a.example/"}, {"center", 1}},
       "https://p.example",
       "option `center`: invalid type: integer `1`, expected a boolean"},
      {"w",
       {{"url", "https://a.example/"}, {"parent", "nobody"}},
       "https://p.example",
       "the parent window `nobody` does not exist"},
      {"a b", {{"url", "https://a.example/"}}, "https://p.example", "window labels may hold"},
      {"", {{"url", "https://a.example/"}}, "https://p.example", "window labels may hold"},
      {std::string(kMaxLabelBytes + 1, 'l'),
       {{"url", "https://a.example/"}},
       "https://p.example",
       "at most 256 bytes"},
      {"w",
       {{"url", "https://a.example/"}, {"title", std::string(kMaxTitleBytes + 1, 't')}},
       "https://p.example",
       "option `title`: a window title may be at most 4096 bytes"},
  };
  for (const auto& c : cases) {
    auto answer = call("plugin:webview|create_webview_window",
                       {{"label", c.label}, {"options", c.options}}, c.origin);
    EXPECT_FALSE(answer.ok) << c.options.dump();
    ASSERT_TRUE(answer.value.is_string());
    EXPECT_NE(answer.value.get<std::string>().find(c.error), std::string::npos)
        << answer.value.get<std::string>();
  }
  EXPECT_TRUE(host.requests.empty());
  EXPECT_FALSE(rt->has_window("w"));
}

// Options are read as window settings are from text: a field given twice is refused, not taken
// from its last place, and null stands for absent only where a field is optional.
TEST_F(ChannelTest, PageWindowRequestsAreReadAsWritten) {
  const std::string url = R"("url":"https://a.example/")";
  struct Case {
    std::string args;
    std::string error;
  } cases[] = {
      {R"({"label":"w","options":{)" + url + R"(,"title":"a","title":"b"}})",
       "duplicate field `title`"},
      {R"({"label":"w","options":{)" + url + R"(,"url":"https://b.example/"}})",
       "duplicate field `url`"},
      {R"({"label":"w","label":"v","options":{)" + url + "}}", "duplicate field `label`"},
      {R"({"label":"w","options":{)" + url + R"(},"options":{}})", "duplicate field `options`"},
      {R"({"label":"w","options":{)" + url + R"(,"width":null}})",
       "invalid window option `width`: invalid type: null, expected a number"},
      {R"({"label":"w","options":{)" + url + R"(,"center":null}})",
       "invalid window option `center`: invalid type: null, expected a boolean"},
      {R"({"label":"w","options":{)" + url + R"(,"title":null}})",
       "invalid window option `title`: invalid type: null, expected a string"},
      {R"({"label":"w","options":{"url":null}})",
       "invalid window option `url`: data did not match any variant of untagged enum "
       "WindowAddress"},
  };
  for (const auto& c : cases) {
    auto answer = call_written("plugin:webview|create_webview_window", c.args);
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_EQ(answer.value.is_string() ? answer.value.get<std::string>() : "", c.error) << c.args;
  }
  EXPECT_TRUE(host.requests.empty());

  auto made =
      call_written("plugin:webview|create_webview_window",
                   R"({"label":"w","options":{)" + url + R"(,"theme":null,"parent":null}})");
  ASSERT_TRUE(made.ok) << made.value;
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_FALSE(host.requests[0].theme.has_value());
  EXPECT_FALSE(host.requests[0].parent.has_value());
  EXPECT_FALSE(host.requests[0].title.has_value());
}

TEST_F(ChannelTest, PagesKeepABoundedNumberOfWindowsWithBoundedLabelsAndTitles) {
  const nlohmann::json options = {{"url", "https://a.example/"}};
  EXPECT_TRUE(call("plugin:webview|create_webview_window",
                   {{"label", std::string(kMaxLabelBytes, 'l')}, {"options", options}})
                  .ok);
  for (size_t i = 1; i < kMaxPageWindows; ++i)
    ASSERT_TRUE(call("plugin:webview|create_webview_window",
                     {{"label", "w" + std::to_string(i)}, {"options", options}})
                    .ok);
  auto one_more =
      call("plugin:webview|create_webview_window", {{"label", "more"}, {"options", options}});
  EXPECT_FALSE(one_more.ok);
  EXPECT_EQ(one_more.value, "pages may keep at most 64 windows open at once");
  EXPECT_EQ(host.requests.size(), kMaxPageWindows);

  EXPECT_TRUE(call("plugin:window|set_title", {{"value", std::string(kMaxTitleBytes, 't')}}).ok);
  auto long_title =
      call("plugin:window|set_title", {{"value", std::string(kMaxTitleBytes + 1, 't')}});
  EXPECT_FALSE(long_title.ok);
  EXPECT_EQ(long_title.value, "a window title may be at most 4096 bytes long");
}

TEST_F(ChannelTest, OwnPagesMayOpenOwnPagesAndSizesAreClamped) {
  const std::string local(kAssetOrigin);
  ASSERT_TRUE(call("plugin:webview|create_webview_window",
                   {{"label", "dlg"},
                    {"options", {{"url", "dialog.html"}, {"width", 99999}, {"height", -5}}}},
                   local)
                  .ok);
  ASSERT_TRUE(call("plugin:webview|create_webview_window",
                   {{"label", "start"}, {"options", nlohmann::json::object()}}, local)
                  .ok);
  ASSERT_EQ(host.requests.size(), 2u);
  EXPECT_EQ(host.requests[0].url, "velmora://localhost/dialog.html");
  EXPECT_EQ(host.requests[0].width, 1280);
  EXPECT_EQ(host.requests[0].height, 1);
  EXPECT_EQ(host.requests[1].url, "velmora://localhost/index.html");
  EXPECT_EQ(host.requests[1].width, 800);
  EXPECT_EQ(host.requests[1].height, 600);
}

// The opener asks the gate's scopes about every address; what they refuse fails with their
// text, and what they admit the system opens only when it is a web, mail or phone address
// and no program is named.
TEST_F(ChannelTest, PagesOpenOnlyWebMailAndPhoneAddressesWithTheSystemOpener) {
  struct Case {
    std::string command;
    nlohmann::json args;
    bool opens;
    std::string error;
  } cases[] = {
      {"plugin:opener|open_url", {{"url", "https://a.example/x?y#z"}}, true, ""},
      {"plugin:opener|open_url", {{"url", "mailto:a@b.example"}}, true, ""},
      {"plugin:opener|open_url", {{"url", "tel:+123"}}, true, ""},
      {"plugin:opener|open_url",
       {{"url", "https://refused.example/"}},
       false,
       "error deserializing scope: refused by the stand-in"},
      {"plugin:opener|open_url",
       {{"url", "file:///etc/passwd"}},
       false,
       "Not allowed to open url file:///etc/passwd"},
      {"plugin:opener|open_url", {{"url", ""}}, false, "Not allowed to open url "},
      {"plugin:opener|open_url",
       {{"url", "https://a.example/"}, {"with", "sh"}},
       false,
       "Not allowed to open url https://a.example/ with sh"},
      {"plugin:shell|open", {{"path", "http://a.example/"}}, true, ""},
      {"plugin:shell|open", {{"path", "-e /bin/sh"}}, false, "only http, https"},
      {"plugin:shell|open",
       {{"path", "https://a.example/"}, {"with", "firefox"}},
       false,
       "named program"},
  };
  for (const auto& c : cases) {
    size_t before = rt->processes().size();
    auto answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.opens) << c.args.dump();
    if (c.opens) {
      ASSERT_EQ(rt->processes().size(), before + 1);
      const auto started = rt->processes().back();
      EXPECT_EQ(started.program, "xdg-open");
      std::string url = c.args.contains("url") ? c.args["url"] : c.args["path"];
      EXPECT_EQ(started.args, std::vector<std::string>{url});
    } else {
      EXPECT_EQ(rt->processes().size(), before);
      EXPECT_NE(answer.value.get<std::string>().find(c.error), std::string::npos) << answer.value;
    }
  }
  ASSERT_EQ(gate->scopes->asked.size(), 7u);
  EXPECT_EQ(gate->scopes->asked[6].first, "https://a.example/");
  EXPECT_EQ(gate->scopes->asked[6].second, "sh");

  // A gate that gives the opener no scopes lets it open nothing.
  gate->without_scopes = true;
  auto unscoped = call("plugin:opener|open_url", {{"url", "https://a.example/"}});
  EXPECT_FALSE(unscoped.ok);
  EXPECT_EQ(unscoped.value, "Not allowed to open url https://a.example/");
}

TEST_F(ChannelTest, PageDialogsAnswerWithTheUsersChoice) {
  host.answers = {true, false, true};
  auto confirmed = call("plugin:dialog|confirm", {{"message", "Sure?"}, {"title", "T"}});
  EXPECT_EQ(confirmed.value, true);
  auto declined = call("plugin:dialog|ask", {{"message", "Really?"}, {"okLabel", "Go"}});
  EXPECT_EQ(declined.value, false);
  auto shown = call("plugin:dialog|message", {{"message", "Hello"}});
  EXPECT_TRUE(shown.ok);
  EXPECT_EQ(shown.value, nullptr);
  const auto& dialogs = host.dialogs;
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].title, "T");
  EXPECT_EQ(dialogs[0].parent, "main");
  EXPECT_EQ(dialogs[1].buttons.accept_label, "Go");
  EXPECT_EQ(dialogs[1].buttons.decline_label, "No");
  EXPECT_EQ(dialogs[2].message, "Hello");
  EXPECT_FALSE(call("plugin:dialog|message", {{"message", 5}}).ok);
  // None of them waited on a worker of the program.
  EXPECT_TRUE(rt->dialogs().empty());
}

// A page keeps at most one dialog of its own open in its window: a further call is refused at
// once with a clear error, while the pages of other windows keep theirs.
TEST_F(ChannelTest, AWindowsPagesHaveOneDialogOpenAtATime) {
  auto dialog = [&](const std::string& window) {
    ChannelCall c;
    c.command = "plugin:dialog|confirm";
    c.args = {{"message", "Sure?"}};
    c.caller.origin = "https://portal.example";
    return route_later(std::move(c), true, window);
  };
  rt->add_window("other");
  auto first = dialog("main");
  EXPECT_FALSE(first->has_value());
  for (int i = 0; i < 1000; ++i) {
    auto more = dialog("main");
    ASSERT_TRUE(more->has_value());
    ASSERT_FALSE((*more)->ok);
    EXPECT_EQ((*more)->value,
              "a dialog of this window's page is open already: a page may show one at a time");
  }
  auto elsewhere = dialog("other");
  EXPECT_FALSE(elsewhere->has_value());
  ASSERT_EQ(host.open.size(), 2u);
  EXPECT_EQ(host.dialogs.size(), 2u);

  host.open[0](true);
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->value, true);
  // Answered, the window's page may ask again.
  auto again = dialog("main");
  EXPECT_FALSE(again->has_value());
  EXPECT_EQ(host.open.size(), 3u);
  host.open[1](false);
  host.open[2](false);
  EXPECT_EQ((*elsewhere)->value, false);
  EXPECT_EQ((*again)->value, false);
}

}  // namespace
}  // namespace shell::channel
