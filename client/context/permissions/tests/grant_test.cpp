// Tests of command grants: origin patterns, label globs, caller classification and admission.
#include "client/context/permissions/grant.h"

#include <gtest/gtest.h>

namespace client::permissions {
namespace {

GrantOrigin remote_origin(std::string_view text) {
  auto origin = parse_remote_url_pattern(text);
  EXPECT_TRUE(origin.ok()) << text << ": " << (origin.ok() ? "" : origin.message());
  return std::move(origin).value();
}

std::vector<LabelGlob> globs(std::initializer_list<std::string_view> texts) {
  std::vector<LabelGlob> out;
  for (auto text : texts) out.push_back(compile_label_glob(text).value());
  return out;
}

CallerOrigin remote_caller(std::string_view address) {
  auto url = base::Url::parse(address);
  EXPECT_TRUE(url.ok()) << address;
  return CallerOrigin::remote(std::move(url).value());
}

TEST(GrantOrigin, CompilesTheConfiguredTextsIntoTheirComponents) {
  struct Case {
    std::string_view text, protocol, hostname, port;
  };
  for (const Case& c :
       {Case{"https://*", "https", "*", ""}, Case{"http://*", "http", "*", ""},
        Case{"http://localhost:8001", "http", "localhost", "8001"},
        Case{"https://www.velmora.example", "https", "www.velmora.example", ""},
        Case{"https://www.velmora.example:443", "https", "www.velmora.example", ""}}) {
    SCOPED_TRACE(c.text);
    GrantOrigin origin = remote_origin(c.text);
    ASSERT_TRUE(origin.remote());
    EXPECT_EQ(origin.remote()->patternText, c.text);
    const base::UrlPattern& pattern = origin.remote()->pattern;
    EXPECT_EQ(pattern.protocol(), c.protocol);
    EXPECT_EQ(pattern.hostname(), c.hostname);
    EXPECT_EQ(pattern.port(), c.port);
    EXPECT_EQ(pattern.pathname(), "*");
    EXPECT_EQ(pattern.search(), "*");
    EXPECT_EQ(pattern.hash(), "*");
    EXPECT_EQ(pattern.username(), "*");
    EXPECT_EQ(pattern.password(), "*");
  }
}

TEST(GrantOrigin, TextsThatDoNotCompileAreErrors) {
  for (std::string_view text :
       {"www.velmora.example", "", "https://exa mple.com", "https://[::1"}) {
    auto origin = parse_remote_url_pattern(text);
    ASSERT_FALSE(origin.ok()) << text;
    EXPECT_FALSE(origin.message().empty());
  }
}

// Which page addresses each origin text admits.
TEST(GrantOrigin, AdmitsAddressesByPattern) {
  struct Case {
    std::string_view pattern, address;
    bool admitted;
  };
  const Case cases[] = {
      {"https://*", "https://game.example.org", true},
      {"https://*", "https://game.example.org:443/a/b?q=1#top", true},
      {"https://*", "https://game.example.org:8443", false},
      {"https://*", "http://game.example.org", false},
      {"http://*", "http://game.example.org/pc.php", true},
      {"http://*", "http://game.example.org:8001", false},
      {"http://localhost:8001", "http://localhost:8001", true},
      {"http://localhost:8001", "http://localhost:8001/pc.php?is_client=1", true},
      {"http://localhost:8001", "http://127.0.0.1:8001", false},
      {"http://localhost:8001", "http://localhost", false},
      {"https://www.velmora.example", "https://www.velmora.example/x", true},
      {"https://www.velmora.example", "https://WWW.velmora.example",
       true},  // hosts are lower-cased by parsing
      {"https://www.velmora.example", "https://velmora.example", false},
      {"https://www.velmora.example/", "https://www.velmora.example/any/path?q", true},
      {"https://www.velmora.example/games", "https://www.velmora.example/games?q=1#f", true},
      {"https://www.velmora.example/games", "https://www.velmora.example/games/2", false},
      {"https://www.velmora.example/games", "https://www.velmora.example",
       false},  // what the IPC origin carries
  };
  for (const Case& c : cases) {
    GrantOrigin origin = remote_origin(c.pattern);
    EXPECT_EQ(grant_origin_matches(origin, remote_caller(c.address)), c.admitted)
        << c.pattern << " / " << c.address;
  }
}

TEST(LabelGlob, ErrorsCarryTheGlobLibrarysTexts) {
  struct Case {
    std::string_view text, message;
  };
  for (const Case& c : {Case{"[abc", "invalid range pattern"},
                        Case{"a**", "recursive wildcards must form a single path component"},
                        Case{"**b", "recursive wildcards must form a single path component"},
                        Case{"***", "wildcards are either regular `*` or recursive `**`"}}) {
    auto glob = compile_label_glob(c.text);
    ASSERT_FALSE(glob.ok()) << c.text;
    EXPECT_NE(glob.message().find(c.message), std::string::npos)
        << c.text << ": " << glob.message();
  }
}

TEST(LabelGlob, MatchesWholeLabelsCaseSensitively) {
  struct Case {
    std::string_view glob, label;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},          {"*", "main", true},       {"*", "a/b", true},
      {"*", "a\\b", true},      {"main", "main", true},    {"main", "Main", false},
      {"main", "main2", false}, {"main", " main", false},  {"main", "", false},
      {"m?in", "main", true},   {"[!x]ain", "main", true}, {"a/b", "a\\b", true},
  };
  for (const Case& c : cases) {
    auto glob = compile_label_glob(c.glob);
    ASSERT_TRUE(glob.ok()) << c.glob;
    EXPECT_EQ(glob_match(glob.value(), c.label), c.matches) << c.glob << " / " << c.label;
    EXPECT_EQ(glob.value().text(), c.glob);
  }
}

TEST(CallerOrigin, PagesAtTheAssetOriginAreLocal) {
  struct Case {
    std::string_view address;
    bool local;
  };
  for (const Case& c :
       {Case{"velmora://localhost", true}, Case{"velmora://localhost/index.html?x=1#y", true},
        Case{"velmora://localhost:8080", false}, Case{"velmora://other", false},
        Case{"https://localhost", false}, Case{"http://localhost", false},
        Case{"velmora:localhost", false}}) {
    auto caller = classify_caller(c.address);
    ASSERT_TRUE(caller.ok()) << c.address;
    EXPECT_EQ(caller->is_local(), c.local) << c.address;
  }
  // An opaque origin or an empty text names no page that a grant could admit.
  EXPECT_FALSE(classify_caller("null").ok());
  EXPECT_FALSE(classify_caller("").ok());
}

TEST(GrantMatchesCaller, OriginFirstThenWebviewOrWindowGlobs) {
  const CommandGrant local_any{std::nullopt, globs({"*"}), globs({"*"}),
                               GrantOrigin{GrantOrigin::Local{}}};
  const CommandGrant local_main{
      std::nullopt, globs({"main"}), {}, GrantOrigin{GrantOrigin::Local{}}};
  const CommandGrant remote_any{std::nullopt, globs({"*"}), globs({"*"}),
                                remote_origin("https://*")};
  const CommandGrant nothing{std::nullopt, {}, {}, GrantOrigin{GrantOrigin::Local{}}};
  const CommandGrant webview_only{
      std::nullopt, {}, globs({"main"}), GrantOrigin{GrantOrigin::Local{}}};
  const CallerOrigin local = CallerOrigin::local();
  const CallerOrigin remote = remote_caller("https://game.example.org");
  struct Case {
    const CommandGrant* grant;
    const CallerOrigin* caller;
    std::string_view window, webview;
    bool admitted;
  };
  const Case cases[] = {
      {&local_any, &local, "anything", "", true},
      {&local_any, &remote, "main", "main", false},
      {&remote_any, &local, "main", "main",
       false},  // the local page's address would match, but it is local
      {&remote_any, &remote, "newwindow", "newwindow", true},
      {&local_main, &local, "main", "any-webview", true},
      {&local_main, &local, "newwindow", "main", false},
      {&local_main, &remote, "main", "main", false},
      {&nothing, &local, "main", "main", false},
      {&webview_only, &local, "other", "main", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grant_matches_caller(*c.grant, *c.caller, c.window, c.webview), c.admitted)
        << &c - cases;
}

}  // namespace
}  // namespace client::permissions
