// URL Pattern: conformance against the web-platform-tests cases, the regular expression layer,
// and the compiling of grant origin texts.
#include "base/url_pattern.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/src/url_pattern_internal.h"

namespace {

using base::UrlPattern;
using base::UrlPatternComponent;
using base::UrlPatternInit;
using base::UrlPatternInput;
using nlohmann::json;

// Conformance cases that this layer does not meet, keyed by the case's pattern and inputs as
// JSON text, with the reason.
//
// Four hostname cases of this copy of the data carry an expected match but no inputs, and
// expect an empty port pattern for an init record that names only a hostname. The same file
// expects the port pattern "*" for the init records {hostname: ":café"} and
// {hostname: "[\:\:AB\::num]"}, and no reading of the cases satisfies both. What they
// check (tab and newline are dropped from a hostname) is covered by
// HostnamesAreCanonicalisedOrRefused below.
//
// One of them also predates the standard's reading of a pattern's hostname as a domain: it
// expects "bad%hostname" to compile, which the standard refuses since "%" may not stand in a
// domain (HostnamesAreCanonicalisedOrRefused checks the refusal).
//
// Two cases predate the reading of a hostname as the URL hostname setter reads it, which ends
// the host at "/", "?", "#" and "\" and drops what follows (the web engine's own URLPattern
// does the same): they expect "bad\\hostname" and the hostname "example{.com/}foo" to be
// refused (ComponentTextsAreCutAsTheUrlSettersCutThem checks the cut).
constexpr const char* kInconsistentHostnameCase =
    "expected match without inputs, and an empty port pattern that other cases contradict";
constexpr const char* kOpaqueHostnameCase =
    "expects the opaque-host reading of a pattern's hostname, where the standard reads a domain";
constexpr const char* kRefusedDelimiterCase =
    "expects a hostname with a delimiter refused, where the hostname setter cuts it there";
const std::map<std::string, std::string> kOutOfScope = {
    {R"([{"hostname":"bad%hostname"}] [])", kOpaqueHostnameCase},
    {R"([{"hostname":"bad\\\\hostname"}] [])", kRefusedDelimiterCase},
    {R"(["https://{sub.}?example{.com/}foo"] ["https://example.com/foo"])", kRefusedDelimiterCase},
    {R"([{"hostname":"bad\nhostname"}] [])", kInconsistentHostnameCase},
    {R"([{"hostname":"bad\rhostname"}] [])", kInconsistentHostnameCase},
    {R"([{"hostname":"bad\thostname"}] [])", kInconsistentHostnameCase},
};

UrlPatternInit init_from(const json& object) {
  UrlPatternInit init;
  for (std::size_t i = 0; i < base::kUrlPatternComponentCount; ++i) {
    std::string name(base::kUrlPatternComponentNames[i]);
    if (object.contains(name))
      init[static_cast<UrlPatternComponent>(i)] = object[name].get<std::string>();
  }
  if (object.contains("baseURL")) init.base_url = object["baseURL"].get<std::string>();
  return init;
}

// The constructor overloads of the API, chosen by the argument types as the bindings would.
base::Result<UrlPattern> construct(const json& args) {
  if (args.empty()) return UrlPattern::compile(UrlPatternInit{});
  auto options_from = [](const json& o) {
    base::UrlPatternOptions options;
    if (o.contains("ignoreCase")) options.ignore_case = o["ignoreCase"].get<bool>();
    return options;
  };
  const json& first = args[0];
  if (first.is_string()) {
    std::string input = first.get<std::string>();
    if (args.size() == 1) return UrlPattern::compile(input);
    if (args[1].is_string()) {
      auto options = args.size() > 2 ? options_from(args[2]) : base::UrlPatternOptions{};
      return UrlPattern::compile(input, args[1].get<std::string>(), options);
    }
    // (input, options, base): the bindings read the options object as the base URL text.
    if (args.size() > 2) return base::Error{"an options object is not a base URL"};
    return UrlPattern::compile(input, std::nullopt, options_from(args[1]));
  }
  UrlPatternInit init = init_from(first);
  if (args.size() > 1 && args[1].is_string())
    return base::Error{"a base URL cannot be given with an init record"};
  return UrlPattern::compile(init,
                             args.size() > 1 ? options_from(args[1]) : base::UrlPatternOptions{});
}

// Runs one case; returns an empty text when it passes, otherwise what went wrong.
std::string run_case(const json& entry) {
  std::ostringstream why;
  const json& args = entry["pattern"];
  auto pattern = construct(args);
  if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
    if (pattern.ok()) return "compiled, expected an error";
    return "";
  }
  if (!pattern.ok()) return "compile failed: " + pattern.message();

  json expected_obj = entry.value("expected_obj", json::object());
  std::vector<std::string> empty_components =
      entry.value("exactly_empty_components", std::vector<std::string>{});
  auto is_empty_component = [&](const std::string& c) {
    return std::find(empty_components.begin(), empty_components.end(), c) != empty_components.end();
  };
  std::optional<base::Url> base_url;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    base_url = base::Url::parse(args[0]["baseURL"].get<std::string>()).value();
  } else if (args.size() > 1 && args[1].is_string()) {
    base_url = base::Url::parse(args[1].get<std::string>()).value();
  }
  static const std::map<std::string, std::vector<std::string>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}}};
  for (std::size_t i = 0; i < base::kUrlPatternComponentCount; ++i) {
    std::string name(base::kUrlPatternComponentNames[i]);
    std::string expected;
    if (expected_obj.contains(name)) {
      expected = expected_obj[name].get<std::string>();
    } else if (is_empty_component(name)) {
      expected = "";
    } else if (!args.empty() && args[0].is_object() && args[0].contains(name) &&
               !args[0][name].get<std::string>().empty()) {
      expected = args[0][name].get<std::string>();
    } else if (!args.empty() && args[0].is_object() &&
               std::any_of(kEarlier.at(name).begin(), kEarlier.at(name).end(),
                           [&](const std::string& c) { return args[0].contains(c); })) {
      expected = "*";
    } else if (base_url && name != "username" && name != "password") {
      const base::Url& u = *base_url;
      if (name == "protocol")
        expected = u.scheme();
      else if (name == "hostname")
        expected = u.hostname();
      else if (name == "port")
        expected = u.port() ? std::to_string(*u.port()) : "";
      else if (name == "pathname")
        expected = u.pathname();
      else if (name == "search")
        expected = u.query().value_or("");
      else
        expected = u.fragment().value_or("");
    } else {
      expected = "*";
    }
    const std::string& actual = pattern->pattern_text(static_cast<UrlPatternComponent>(i));
    if (actual != expected)
      why << name << " pattern is '" << actual << "', expected '" << expected << "'; ";
  }

  json inputs = entry.value("inputs", json::array());
  UrlPatternInput input = UrlPatternInput::from_init({});
  std::optional<std::string> input_base;
  if (!inputs.empty()) {
    if (inputs[0].is_string())
      input = UrlPatternInput::from_url(inputs[0].get<std::string>());
    else
      input = UrlPatternInput::from_init(init_from(inputs[0]));
    if (inputs.size() > 1) input_base = inputs[1].get<std::string>();
  }
  json expected_match = entry.value("expected_match", json());
  auto tested = pattern->test(input, input_base);
  auto executed = pattern->exec(input, input_base);
  if (expected_match == "error") {
    if (tested.ok() || executed.ok()) why << "test/exec succeeded, expected an error; ";
    return why.str();
  }
  if (!tested.ok() || !executed.ok()) return why.str() + "test/exec failed: " + tested.message();
  bool should_match = !expected_match.is_null();
  if (tested.value() != should_match) why << "test() gave " << tested.value() << "; ";
  if (executed.value().has_value() != should_match) why << "exec() gave the wrong presence; ";
  if (!should_match || !executed.value()) return why.str();

  const base::UrlPatternResult& result = *executed.value();
  for (std::size_t i = 0; i < base::kUrlPatternComponentCount; ++i) {
    std::string name(base::kUrlPatternComponentNames[i]);
    json expected;
    if (expected_match.contains(name)) {
      expected = expected_match[name];
    } else {
      expected = {{"input", ""}, {"groups", json::object()}};
      if (!is_empty_component(name)) expected["groups"]["0"] = "";
    }
    json actual = {{"input", result.components[i].input}, {"groups", json::object()}};
    for (const auto& [group, value] : result.components[i].groups) {
      actual["groups"][group] = value ? json(*value) : json();
    }
    if (actual != expected)
      why << name << " gave " << actual.dump() << ", expected " << expected.dump() << "; ";
  }
  return why.str();
}

TEST(UrlPatternConformance, WebPlatformTestCases) {
  std::ifstream file(std::string(SHARED_TESTDATA_DIR) + "/wpt/urlpatterntestdata.json");
  ASSERT_TRUE(file) << "missing urlpatterntestdata.json";
  json data = json::parse(file);
  int passed = 0, total = 0, out_of_scope = 0;
  for (const json& entry : data) {
    if (!entry.is_object() || !entry.contains("pattern")) continue;
    ++total;
    std::string key = entry["pattern"].dump() + " " + entry.value("inputs", json::array()).dump();
    std::string failure = run_case(entry);
    auto listed = kOutOfScope.find(key);
    if (failure.empty()) {
      ++passed;
      EXPECT_EQ(listed, kOutOfScope.end()) << "listed as out of scope but passes: " << key;
    } else if (listed != kOutOfScope.end()) {
      ++out_of_scope;
      std::cout << "out of scope: " << key << ": " << listed->second << "\n";
    } else {
      ADD_FAILURE() << key << ": " << failure;
    }
  }
  std::cout << "URL Pattern conformance: " << passed << " of " << total << " cases pass, "
            << out_of_scope << " out of scope\n";
}

// The origin texts that the command grants carry, compiled into patterns.
TEST(OriginPattern, ConfiguredOriginTextsCompileToTheseComponents) {
  struct Case {
    const char* origin;
    const char* protocol;
    const char* hostname;
    const char* port;
  };
  const Case cases[] = {
      {"https://*", "https", "*", ""},
      {"http://*", "http", "*", ""},
      {"http://localhost:8001", "http", "localhost", "8001"},
      {"https://www.velmora.example", "https", "www.velmora.example", ""},
  };
  for (const Case& c : cases) {
    auto pattern = base::compile_origin_pattern(c.origin);
    ASSERT_TRUE(pattern.ok()) << c.origin << ": " << pattern.message();
    EXPECT_EQ(pattern->protocol(), c.protocol) << c.origin;
    EXPECT_EQ(pattern->hostname(), c.hostname) << c.origin;
    EXPECT_EQ(pattern->port(), c.port) << c.origin;
    for (const std::string& any : {pattern->pathname(), pattern->search(), pattern->hash(),
                                   pattern->username(), pattern->password()}) {
      EXPECT_EQ(any, "*") << c.origin;
    }
  }
}

TEST(OriginPattern, AdmitsPagesOnTheSchemesDefaultPortAndTheGivenPath) {
  struct Case {
    const char* origin;
    const char* page;
    bool matches;
  };
  const Case cases[] = {
      {"https://*", "https://portal.example/pc.php?is_client=1#top", true},
      {"https://*", "https://user:pw@portal.example/", true},
      {"https://*", "https://portal.example:8443/", false},
      {"https://*", "http://portal.example/", false},
      {"http://*", "http://portal.example/", true},
      {"http://*", "http://portal.example:8001/", false},
      {"http://localhost:8001", "http://localhost:8001/", true},
      {"http://localhost:8001", "http://localhost:8001/pc.php?a=b", true},
      {"http://localhost:8001", "http://127.0.0.1:8001/", false},
      {"http://localhost:8001", "http://localhost/", false},
      {"https://www.velmora.example", "https://www.velmora.example/news/1", true},
      {"https://www.velmora.example", "https://www.velmora.example:444/", false},
      {"https://www.velmora.example", "https://sub.www.velmora.example/", false},
      // A default port written out is the same as none.
      {"https://host.example:443", "https://host.example/x", true},
      // A path of exactly "/" admits every path; a longer fixed path only itself.
      {"https://host.example/", "https://host.example/a/b", true},
      {"https://host.example/app", "https://host.example/app?x=1#y", true},
      {"https://host.example/app", "https://host.example/", false},
      {"https://host.example/app", "https://host.example/app/b", false},
  };
  for (const Case& c : cases) {
    auto pattern = base::compile_origin_pattern(c.origin);
    ASSERT_TRUE(pattern.ok()) << c.origin << ": " << pattern.message();
    auto page = base::Url::parse(c.page);
    ASSERT_TRUE(page.ok()) << c.page;
    EXPECT_EQ(pattern->test(page.value()), c.matches) << c.origin << " vs " << c.page;
    EXPECT_EQ(pattern->test(std::string_view(c.page)), c.matches) << c.origin << " vs " << c.page;
  }
}

// Origin texts of the plain form are split without the constructor-string parser; the split
// must be the parser's own, and every other text must go to the parser.
TEST(OriginPattern, PlainTextsSplitAsTheConstructorStringParserSplitsThem) {
  const char* const plain[] = {"https://*",
                               "http://*",
                               "http://localhost:8001",
                               "https://www.velmora.example",
                               "https://WWW.Velmora.example:443",
                               "https://host.example/",
                               "https://host.example/app/v1.2/~x",
                               "ws://127.0.0.1:9000/socket",
                               "foo://bar"};
  for (const char* text : plain) {
    auto split = base::url_pattern_detail::split_plain_origin(text);
    ASSERT_TRUE(split.has_value()) << text;
    auto parsed = UrlPattern::parse_constructor_string(text);
    ASSERT_TRUE(parsed.ok()) << text;
    for (std::size_t i = 0; i < base::kUrlPatternComponentCount; ++i) {
      auto c = static_cast<UrlPatternComponent>(i);
      EXPECT_EQ((*split)[c], parsed.value()[c])
          << text << " " << base::kUrlPatternComponentNames[i];
    }
    EXPECT_EQ(split->base_url, parsed->base_url) << text;
  }
  for (const char* text :
       {"https://", "https://:8001", "http://host:", "https://user@host", "https://host/a?b",
        "https://host/a#b", "https://host/:id", "https://host/*", "https://*.example.com",
        "http://*:8001x", "h-t://host", "https:host", "//host", "https://[::1]", "https://ho st"}) {
    EXPECT_FALSE(base::url_pattern_detail::split_plain_origin(text).has_value()) << text;
  }
}

TEST(OriginPattern, TextsThatCannotNameAnOriginFail) {
  for (const char* origin : {"www.velmora.example", "/app", "https://exa mple.com",
                             "https://host:99999", "https://host.example/(a"}) {
    EXPECT_FALSE(base::compile_origin_pattern(origin).ok()) << origin;
  }
}

// Matching runs on PCRE2; the regular expression groups keep the meaning that ECMAScript's
// unicode-sets mode gives them.
TEST(UrlPatternRegex, UnicodeSetsSyntaxMatchesAsInEcmaScript) {
  struct Case {
    const char* pathname;
    const char* input;
    bool matches;
  };
  const Case cases[] = {
      {"/([[a-z]--[aeiou]]+)", "/bcd", true},
      {"/([[a-z]--[aeiou]]+)", "/bad", false},
      {"/([\\w&&[^\\d]]+)", "/ab_c", true},
      {"/([\\w&&[^\\d]]+)", "/a1", false},
      {"/([^[a-c][x-z]])", "/d", true},
      {"/([^[a-c][x-z]])", "/y", false},
      {"/(\\u{62}|\\x63|\\u0064)", "/d", true},
      {"/(a(?=b)b)", "/ab", true},
      {"/(\\p{Lu}+)", "/ABC", true},
      {"/(\\p{Lu}+)", "/aBC", false},
      {"/(x{2,3})", "/xxx", true},
      {"/(x{2,3})", "/xxxx", false},
      {"/(\\d+)", "/0123456789", true},
      {"/(a|b)(c)", "/bc", true},
  };
  for (const Case& c : cases) {
    UrlPatternInit init;
    init.pathname = c.pathname;
    auto pattern = UrlPattern::compile(init);
    ASSERT_TRUE(pattern.ok()) << c.pathname << ": " << pattern.message();
    UrlPatternInit input;
    input.pathname = c.input;
    EXPECT_EQ(pattern->test(UrlPatternInput::from_init(input)).value(), c.matches)
        << c.pathname << " vs " << c.input;
  }
}

// Syntax that unicode-sets mode rejects, or that PCRE2 would read differently, never compiles
// into a pattern that quietly matches something else.
TEST(UrlPatternRegex, SyntaxWithoutAFaithfulTranslationIsACompileError) {
  const char* const cases[] = {
      "/(a**)",            // a possessive quantifier in PCRE2, an error in ECMAScript
      "/(a+?+)",           //
      "/(a{)",             // lone braces are literals in PCRE2
      "/(a})",             //
      "/(a])",             //
      "/(\\m)",            // an unknown escape
      "/(\\-)",            // "-" may be escaped only inside a class
      "/([(])",            // class syntax characters must be escaped in unicode-sets mode
      "/([a&&&b])",        //
      "/([a--])",          //
      "/([a-z&&b])",       // a range is no operand of a set operation
      "/([z-a])",          // a range out of order
      "/([abc)",           // an unterminated class
      "/((?<n>a))",        // named groups would shift the pattern's own group numbers
      "/(\\k<n>)",         //
      "/([\\q{abc}])",     // strings in classes
      "/(\\uD800)",        // lone surrogates cannot occur in UTF-8 input
      "/((?<=a+)b)",       // PCRE2 wants look-behinds of bounded length
      "/(\\p{Nonsense})",  // an unknown property
      "/((?i)a)",          // inline flags
  };
  for (const char* pathname : cases) {
    UrlPatternInit init;
    init.pathname = pathname;
    auto pattern = UrlPattern::compile(init);
    ASSERT_FALSE(pattern.ok()) << pathname;
    EXPECT_NE(pattern.message().find("regular expression"), std::string::npos) << pattern.message();
  }
}

// A pattern's hostname is a domain, as the standard reads it with its dummy "https" URL:
// lowercased, sent to ASCII, read as an IPv4 address where it ends in a number.
TEST(UrlPattern, HostnamesAreCanonicalisedOrRefused) {
  struct Case {
    const char* pattern;
    const char* text;  // the pattern text after canonicalisation, or nullptr for an error
  };
  const Case cases[] = {
      {"bad\nhostname", "badhostname"},
      {"bad\rhostname", "badhostname"},
      {"bad\thostname", "badhostname"},
      {"caf\xC3\xA9", "xn--caf-dma"},
      {"caf\xC3\xA9.com", "xn--caf-dma.com"},
      {"EXAMPLE.com", "example.com"},
      {"0x7f.1", "127.0.0.1"},
      {"bad%hostname", nullptr},
      {"bad hostname", nullptr},
      {"bad^hostname", nullptr},
  };
  for (const Case& c : cases) {
    UrlPatternInit init;
    init.hostname = c.pattern;
    auto pattern = UrlPattern::compile(init);
    if (!c.text) {
      EXPECT_FALSE(pattern.ok()) << c.pattern;
      continue;
    }
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.message();
    EXPECT_EQ(pattern->hostname(), c.text);
    UrlPatternInit input;
    input.hostname = init.hostname;
    EXPECT_TRUE(pattern->test(UrlPatternInput::from_init(input)).value()) << c.pattern;
  }
  // An input under a special scheme, or under none, gets the domain form; one under another
  // scheme keeps its opaque host as written.
  auto pattern = UrlPattern::compile("https://example.com");
  ASSERT_TRUE(pattern.ok());
  UrlPatternInit input;
  input.protocol = "https";
  input.hostname = "EXAMPLE.com";
  input.pathname = "/";
  EXPECT_TRUE(pattern->test(UrlPatternInput::from_init(input)).value());
  auto any_host = UrlPattern::compile(UrlPatternInit{});
  ASSERT_TRUE(any_host.ok());
  for (const auto& [protocol, host] :
       {std::pair<std::optional<std::string>, std::string>{std::nullopt, "xn--caf-dma.com"},
        {"foo", "caf%C3%A9.COM"}}) {
    UrlPatternInit record;
    record.protocol = protocol;
    record.hostname = "caf\xC3\xA9.COM";
    auto result = any_host->exec(UrlPatternInput::from_init(record)).value();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)[UrlPatternComponent::hostname].input, host);
  }
  // A constructor string's host is a domain too, so its letter case does not matter.
  auto upper = UrlPattern::compile("https://EXAMPLE.com/*");
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(upper->hostname(), "example.com");
  EXPECT_TRUE(upper->test(std::string_view("https://example.com/x")));
}

// The port state of the URL parser: the leading digits are the port, the first other
// character ends it, and a text that does not begin with a digit fails.
TEST(UrlPattern, PortsAreTheirLeadingDigits) {
  struct Case {
    std::optional<std::string> protocol;
    std::string port;
    const char* text;  // the pattern text, or nullptr for an error
  };
  const Case cases[] = {
      {std::nullopt, "80 ", "80"},    {std::nullopt, "8080x", "8080"},
      {"https", "0081/", "81"},       {std::nullopt, "x80", nullptr},
      {std::nullopt, " 80", nullptr}, {std::nullopt, "65536", nullptr},
  };
  for (const Case& c : cases) {
    UrlPatternInit init;
    init.protocol = c.protocol;
    init.port = c.port;
    auto pattern = UrlPattern::compile(init);
    if (!c.text) {
      EXPECT_FALSE(pattern.ok()) << "'" << c.port << "'";
      continue;
    }
    ASSERT_TRUE(pattern.ok()) << "'" << c.port << "': " << pattern.message();
    EXPECT_EQ(pattern->port(), c.text) << "'" << c.port << "'";
  }
  // An input's port is read the same way.
  UrlPatternInit init;
  init.port = "8080";
  auto pattern = UrlPattern::compile(init);
  ASSERT_TRUE(pattern.ok());
  UrlPatternInit input;
  input.port = "8080 ";
  EXPECT_TRUE(pattern->test(UrlPatternInput::from_init(input)).value());
}

// A component's fixed text is canonicalised as the URL setter of that component reads it: the
// host ends at "/", "?", "#" and "\" and a ":" fails it; the port ends at its first non-digit
// and the scheme's default port is the empty port; an opaque path ends at "?" and "#". The
// other components keep those characters, percent-encoded.
TEST(UrlPattern, ComponentTextsAreCutAsTheUrlSettersCutThem) {
  struct Case {
    UrlPatternComponent component;
    std::optional<std::string> protocol;
    std::string value;
    const char* text;  // the pattern text, or nullptr for an error
  };
  using C = UrlPatternComponent;
  const Case cases[] = {
      {C::hostname, std::nullopt, "bad#hostname", "bad"},
      {C::hostname, std::nullopt, "bad/hostname", "bad"},
      {C::hostname, std::nullopt, "bad\\\\hostname", "bad"},
      {C::hostname, std::nullopt, "bad\\?hostname", "bad"},
      {C::hostname, "foo", "bad\\\\hostname", "bad"},
      // The cut takes the fixed text that a group without a modifier joins.
      {C::hostname, std::nullopt, "example{.com/}foo", "example.com"},
      {C::hostname, std::nullopt, "{sub.}?example{.com/}foo", "{sub.}?example.com"},
      {C::hostname, std::nullopt, "bad\\:hostname", nullptr},
      {C::hostname, std::nullopt, "/bad", nullptr},
      {C::port, "http", "80 ", ""},
      {C::port, "http", "080", ""},
      {C::port, "https", "443x", ""},
      {C::port, "http", "8\\0", ""},
      {C::port, "http", "8080 ", "8080"},
      {C::port, "https", "80 ", "80"},
      {C::port, std::nullopt, "443", "443"},
      {C::port, "http", "80{20}?", "80{20}?"},
      {C::pathname, "data", "a#b", "a"},
      {C::pathname, "data", "a b\\?c", "a b"},
      // Spaces before the cut go, as the URL parser drops them there.
      {C::pathname, "data", "a \\?c", "a"},
      {C::pathname, "data", "a b", "a b"},
      {C::pathname, "https", "/a#b", "/a%23b"},
      {C::search, std::nullopt, "a#b", "a%23b"},
      {C::hash, std::nullopt, "a#b", "a#b"},
      {C::username, std::nullopt, "a#b", "a%23b"},
  };
  for (const Case& c : cases) {
    UrlPatternInit init;
    init.protocol = c.protocol;
    init[c.component] = c.value;
    const std::string what =
        std::string(base::kUrlPatternComponentNames[static_cast<std::size_t>(c.component)]) + " '" +
        c.value + "'";
    auto pattern = UrlPattern::compile(init);
    if (!c.text) {
      EXPECT_FALSE(pattern.ok()) << what;
      continue;
    }
    ASSERT_TRUE(pattern.ok()) << what << ": " << pattern.message();
    EXPECT_EQ(pattern->pattern_text(c.component), c.text) << what;
  }
  // An input is cut the same way, so that it meets the pattern it was written as.
  UrlPatternInit init;
  init.protocol = "http";
  init.hostname = "bad#hostname";
  init.port = "80 ";
  auto pattern = UrlPattern::compile(init);
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  EXPECT_TRUE(pattern->test(std::string_view("http://bad:80/")));
  UrlPatternInit input = init;
  input.hostname = "bad/other";
  input.port = "80";
  EXPECT_TRUE(pattern->test(UrlPatternInput::from_init(input)).value());
  EXPECT_FALSE(pattern->test(std::string_view("http://bad:8080/")));
}

// As in ECMAScript, a pass through a group that may be skipped must take something: a group
// whose only pass would take nothing did not take part, and is undefined.
TEST(UrlPattern, GroupsThatTookNoPartAreUndefined) {
  struct Case {
    UrlPatternComponent component;
    const char* pattern;
    const char* input;
    std::vector<std::optional<std::string>> groups;
  };
  const Case cases[] = {
      {UrlPatternComponent::pathname, "*{}**?", "foobar", {"foobar", std::nullopt}},
      {UrlPatternComponent::pathname, "/a(b*)?", "/a", {std::nullopt}},
      {UrlPatternComponent::pathname, "/a(b*)?", "/abb", {"bb"}},
      // The empty pass is refused before the lazy group tries a longer one.
      {UrlPatternComponent::search, "(a*?)?(a*)", "aa", {"a", "a"}},
      {UrlPatternComponent::search, "(a|)*", "aa", {"aa"}},
  };
  for (const Case& c : cases) {
    UrlPatternInit init;
    init[c.component] = c.pattern;
    auto pattern = UrlPattern::compile(init);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.message();
    UrlPatternInit input;
    input[c.component] = c.input;
    auto result = pattern->exec(UrlPatternInput::from_init(input));
    ASSERT_TRUE(result.ok() && result.value().has_value()) << c.pattern << " on " << c.input;
    const auto& groups = (*result.value())[c.component].groups;
    ASSERT_EQ(groups.size(), c.groups.size()) << c.pattern;
    for (std::size_t i = 0; i < groups.size(); ++i)
      EXPECT_EQ(groups[i].second, c.groups[i]) << c.pattern << " on " << c.input << ", group " << i;
  }
}

// A regular expression that would backtrack for ever stops at the matcher's limits, and a
// limit reached is no match, even where a later alternative would have matched.
TEST(UrlPattern, BacktrackingLimitsRefuseTheInput) {
  UrlPatternInit init;
  init.pathname = "/((?:a|a)*b|.*)";
  auto pattern = UrlPattern::compile(init);
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  UrlPatternInit input;
  input.pathname = "/" + std::string(64, 'a');
  EXPECT_FALSE(pattern->test(UrlPatternInput::from_init(input)).value());
  EXPECT_FALSE(pattern->exec(UrlPatternInput::from_init(input)).value().has_value());
  input.pathname = "/aab";
  EXPECT_TRUE(pattern->test(UrlPatternInput::from_init(input)).value());
}

TEST(UrlPattern, InputsThatCannotMatchAndMisusedArguments) {
  auto pattern = UrlPattern::compile("https://example.com/*");
  ASSERT_TRUE(pattern.ok());
  EXPECT_FALSE(pattern->test(std::string_view("not a url")));
  EXPECT_FALSE(
      pattern->test(UrlPatternInput::from_url("/x"), std::string_view("also not a url")).value());
  EXPECT_TRUE(
      pattern->test(UrlPatternInput::from_url("/x"), std::string_view("https://example.com/a/"))
          .value());
  // An init record with a base URL text beside it is a caller's mistake, not a mismatch.
  EXPECT_FALSE(
      pattern->test(UrlPatternInput::from_init({}), std::string_view("https://example.com")).ok());
  EXPECT_FALSE(
      pattern->exec(UrlPatternInput::from_init({}), std::string_view("https://example.com")).ok());
}

}  // namespace
