// Conformance of the URL parser against the web-platform-tests parsing cases, and the URL API's
// setters.
#include "base/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using base::Url;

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

TEST(UrlConformance, EveryParsingCasePasses) {
  std::ifstream in(std::string(SHARED_TESTDATA_DIR) + "/wpt/urltestdata.json");
  ASSERT_TRUE(in) << "missing urltestdata.json";
  nlohmann::json cases = nlohmann::json::parse(in);
  int total = 0, passed = 0;
  std::ostringstream failures;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // strings are comments
    ++total;
    std::string diff = run_case(c);
    if (diff.empty()) {
      ++passed;
    } else {
      failures << "  " << c.at("input").dump() << " (base "
               << c.value("base", nlohmann::json()).dump() << "): " << diff << "\n";
    }
  }
  std::cout << "URL parsing cases: " << passed << " of " << total << " passed\n";
  EXPECT_EQ(passed, total) << failures.str();
}

// Domains go to ASCII by UTS 46 with the URL standard's options: non-transitional, CheckBidi
// and CheckJoiners on, CheckHyphens, VerifyDnsLength and the STD3 rules off. The web engine
// gives the same host, or the same failure, for each of these addresses.
TEST(UrlHosts, DomainsGoToAsciiByUts46WithTheUrlStandardsOptions) {
  const std::string long_label = std::string(63, 'a') + "\u00e9";
  struct Case {
    std::string host;
    const char* ascii;  // the serialised host, or nullptr for a failure
  };
  const Case cases[] = {
      // Hyphens anywhere, and labels and names longer than DNS takes.
      {"a\u2020--", "xn--a---kp0a"},
      {"-\u2020", "xn----xhn"},
      {"ab--\u00fc", "xn--ab---3ra"},
      {long_label + ".example",
       "xn--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-2sf.example"},
      {"a..b\u00fc", "a..xn--b-eha"},
      {"\u00fc.", "xn--tda."},
      // Symbols and emoji, which UTS 46 takes and IDNA2008 does not.
      {"\u2603", "xn--n3h"},
      {"%e2%98%83", "xn--n3h"},
      {"\U0001F600.example", "xn--e28h.example"},
      {"XN--LS8H", "xn--ls8h"},
      {"a\u2260b", "xn--ab-miv"},
      // Non-transitional: sharp s and final sigma stay; mappings and full stops apply.
      {"stra\u00dfe.de", "xn--strae-oqa.de"},
      {"\u03c2.gr", "xn--3xa.gr"},
      {"\u00dc\u3002com", "xn--tda.com"},
      {"a\u00adb", "ab"},
      {"a_b.\u00fc", "a_b.xn--tda"},
      {"\uff11\uff12\uff17.0.0.1", "127.0.0.1"},
      // Joiners, bidirectional text, combining marks, disallowed and mapped-forbidden code
      // points, and A-labels that do not decode.
      {"a\u200db.com", nullptr},
      {"\u05d0a.com", nullptr},
      {"1.\u05d0", nullptr},
      {"\u0301a.com", nullptr},
      {"\u2488.com", nullptr},
      {"\uff05.com", nullptr},
      {"\ufffd", nullptr},
      {"xn--a", nullptr},
      {"xn--abc-", nullptr},
  };
  for (const Case& c : cases) {
    auto url = Url::parse("https://" + c.host + "/x");
    if (!c.ascii) {
      EXPECT_FALSE(url.ok()) << c.host << " gave " << url->hostname();
      continue;
    }
    ASSERT_TRUE(url.ok()) << c.host << ": " << url.message();
    EXPECT_EQ(url->hostname(), c.ascii) << c.host;
  }
  // A name far longer than the 253 bytes of DNS is a host all the same.
  std::string domain, ascii;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 30; ++j) domain += "\u00e9";
    domain += ".";
    ascii += "xn--9c" + std::string(30, 'a') + ".";
  }
  auto url = Url::parse("https://" + domain + "x/");
  ASSERT_TRUE(url.ok()) << url.message();
  EXPECT_EQ(url->hostname(), ascii + "x");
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
