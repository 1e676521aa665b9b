// Conformance of the URL parser against the web-platform-tests parsing cases, and the URL API's
// setters.
#include "base/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace {

using base::Url;

// Cases whose expected host comes from UTS 46 rules that libidn2 (IDNA2008 with the UTS 46
// mapping) does not follow: UTS 46 takes symbols such as U+2603 SNOWMAN that IDNA2008
// disallows. They are outside this layer's scope; url.h names them too.
const std::set<std::string> kOutOfScope = {
    "ftp://%e2%98%83",
    "https://%e2%98%83",
};

std::string component(const Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "origin") return url.origin();
  if (name == "protocol") return url.scheme() + ":";
  if (name == "username") return url.username();
  if (name == "password") return url.password();
  if (name == "host") return url.host();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port() ? std::to_string(*url.port()) : "";
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  return "?";
}

// Runs one case; an empty result means it passed, otherwise it says what differed.
std::string run_case(const nlohmann::json& c) {
  std::string input = c.at("input").get<std::string>();
  bool expect_failure = c.value("failure", false);
  base::Result<Url> result = base::Error{""};
  if (c.contains("base") && c["base"].is_string()) {
    result = Url::parse(input, c["base"].get<std::string>());
  } else {
    result = Url::parse(input);
  }
  if (expect_failure)
    return result.ok() ? "parsed as " + result->href() + ", expected failure" : "";
  if (!result.ok()) return "failed: " + result.message();
  std::string diff;
  for (const char* name : {"href", "origin", "protocol", "username", "password", "host", "hostname",
                           "port", "pathname", "search", "hash"}) {
    if (!c.contains(name)) continue;
    std::string got = component(*result, name), want = c[name].get<std::string>();
    if (got != want) diff += std::string(name) + ": got \"" + got + "\" want \"" + want + "\"; ";
  }
  // A serialisation parses back to itself.
  if (diff.empty()) {
    auto again = Url::parse(result->href());
    if (!again.ok() || again->href() != result->href())
      diff = "serialisation does not parse back to itself";
  }
  return diff;
}

TEST(UrlConformance, EveryParsingCaseInScopePasses) {
  std::ifstream in(std::string(SHARED_TESTDATA_DIR) + "/wpt/urltestdata.json");
  ASSERT_TRUE(in) << "missing urltestdata.json";
  nlohmann::json cases = nlohmann::json::parse(in);
  int total = 0, passed = 0, skipped = 0;
  std::ostringstream failures;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // strings are comments
    ++total;
    std::string input = c.at("input").get<std::string>();
    std::string diff = run_case(c);
    if (diff.empty()) {
      ++passed;
    } else if (kOutOfScope.count(input)) {
      ++skipped;
    } else {
      failures << "  " << nlohmann::json(input).dump() << " (base "
               << c.value("base", nlohmann::json()).dump() << "): " << diff << "\n";
    }
  }
  std::cout << "URL parsing cases: " << passed << " of " << total << " passed, " << skipped
            << " out of scope\n";
  EXPECT_EQ(passed + skipped, total) << failures.str();
}

// The setters, each with the state override the URL API gives it.
TEST(UrlSetters, FollowTheStateOverrides) {
  struct Case {
    const char* href;
    const char* setter;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      // A special scheme cannot become a non-special one, nor the other way round.
      {"http://a/", "protocol", "https", "https://a/"},
      {"http://a/", "protocol", "foo", "http://a/"},
      {"foo://a/", "protocol", "http", "foo://a/"},
      {"http://a:443/", "protocol", "https", "https://a/"},
      {"http://u@a/", "protocol", "file", "http://u@a/"},
      {"file:///x", "protocol", "http", "file:///x"},
      {"http://a/", "protocol", "ws:junk", "ws://a/"},
      // Credentials need a host that is not empty and not file.
      {"http://a/", "username", "us er@", "http://us%20er%40@a/"},
      {"http://a/", "password", "p:w", "http://:p%3Aw@a/"},
      {"file:///x", "username", "u", "file:///x"},
      // Host and hostname: a port in the value is taken by host only.
      {"http://a/p", "host", "b:8080", "http://b:8080/p"},
      {"http://a:1/p", "hostname", "b:8080", "http://a:1/p"},
      {"http://a/p", "host", "", "http://a/p"},
      {"foo://a/p", "host", "", "foo:///p"},
      {"http://a/p", "host", "x y", "http://a/p"},
      {"http://a/p", "host", "b:65536", "http://b/p"},
      {"http://a/p", "hostname", "B\xC3\x9C", "http://xn--b-eha/p"},
      {"file://a/p", "host", "localhost", "file:///p"},
      {"sc:opaque", "host", "b", "sc:opaque"},
      // Port: digits up to the first non-digit; the default port disappears.
      {"http://a/", "port", "8080x", "http://a:8080/"},
      {"http://a:1/", "port", "x", "http://a:1/"},
      {"http://a:1/", "port", "80", "http://a/"},
      {"http://a:1/", "port", "", "http://a/"},
      {"http://a/", "port", "65536", "http://a/"},
      // Pathname: percent-encoding and dot segments; "?" and "#" are path characters here.
      {"http://a/x?q", "pathname", "/b c/../d?#", "http://a/d%3F%23?q"},
      {"foo://a/x", "pathname", "", "foo://a"},
      {"sc:opaque", "pathname", "/x", "sc:opaque"},
      {"file:///x", "pathname", "c|/y", "file:///c:/y"},
      // Search and hash: one leading delimiter is dropped; empty removes the component.
      {"http://a/?x", "search", "??b c", "http://a/??b%20c"},
      {"http://a/?x#f", "search", "", "http://a/#f"},
      {"http://a/", "search", "'", "http://a/?%27"},
      {"foo://a/", "search", "'", "foo://a/?'"},
      {"http://a/", "hash", "##b`", "http://a/##b%60"},
      {"sc:a #f", "hash", "", "sc:a"},
      {"sc:a", "search", "b", "sc:a?b"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.href);
    ASSERT_TRUE(url.ok()) << c.href;
    std::string s = c.setter;
    if (s == "protocol") (void)url->set_protocol(c.value);
    if (s == "username") (void)url->set_username(c.value);
    if (s == "password") (void)url->set_password(c.value);
    if (s == "host") (void)url->set_host(c.value);
    if (s == "hostname") (void)url->set_hostname(c.value);
    if (s == "port") (void)url->set_port(c.value);
    if (s == "pathname") (void)url->set_pathname(c.value);
    if (s == "search") url->set_search(c.value);
    if (s == "hash") url->set_hash(c.value);
    EXPECT_EQ(url->href(), c.expected) << c.href << " ." << c.setter << " = \"" << c.value << "\"";
  }
}

TEST(UrlSetters, ReportWhetherTheValueWasTaken) {
  auto url = Url::parse("http://a:1/");
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(url->set_port("2"));
  EXPECT_FALSE(url->set_port("x"));
  EXPECT_FALSE(url->set_protocol("foo"));
  EXPECT_FALSE(url->set_protocol("1http"));
  EXPECT_TRUE(url->set_host("b"));
  EXPECT_FALSE(url->set_host("b c"));
  EXPECT_EQ(url->href(), "http://b:2/");
}

TEST(UrlHelpers, HostParserAndEncodeSets) {
  EXPECT_EQ(base::parse_host("0x7f.1", false).value(), "127.0.0.1");
  EXPECT_EQ(base::parse_host("[::ffff:1.2.3.4]", false).value(), "[::ffff:102:304]");
  EXPECT_EQ(base::parse_host("a%20b", true).value(), "a%20b");
  EXPECT_FALSE(base::parse_host("a b", true).ok());
  EXPECT_FALSE(base::parse_host("1.2.3.256", false).ok());
  EXPECT_EQ(base::percent_encode("a b/?#{}^", base::EncodeSet::path), "a%20b/%3F%23%7B%7D%5E");
  EXPECT_EQ(base::percent_encode("a+b&c", base::EncodeSet::component), "a%2Bb%26c");
  EXPECT_EQ(base::percent_decode("%41%zz%4"), "A%zz%4");
  EXPECT_EQ(base::default_port("wss"), 443);
  EXPECT_FALSE(base::default_port("file").has_value());
}

}  // namespace
