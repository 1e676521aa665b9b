// The update check against a real HTTPS server on loopback: manifests, versions, the entry
// for this build, placeholders, request headers and sequences of endpoints.
#include <gtest/gtest.h>

#include "shell/facilities/updater/update.h"
#include "test_support.h"
#include "tests/support/wait.h"

namespace {

using namespace updater_test;
using shell::updater::platform_key;
using shell::updater::replace_endpoint_placeholders;

// Whether `text` fits `pattern`, in which "*" stands for any run of characters.
bool matches(std::string_view text, std::string_view pattern) {
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) return text == pattern;
  if (text.substr(0, star) != pattern.substr(0, star)) return false;
  for (size_t skip = star; skip <= text.size(); ++skip) {
    if (matches(text.substr(skip), pattern.substr(star + 1))) return true;
  }
  return false;
}

// "update <version> <url>", "none", or "error: <message>".
std::string outcome(const shell::updater::Updater& updater) {
  auto result = check_now(updater);
  if (!result) return "error: " + result.message();
  if (!*result) return "none";
  return "update " + (*result)->version + " " + (*result)->download_url.href();
}

TEST(UpdateCheck, PlatformKeyIsThisBuild) { EXPECT_EQ(platform_key(), "linux-x86_64"); }

TEST(UpdateCheck, Manifests) {
  struct Case {
    const char* manifest;
    const char* expected;  // the outcome; "*" stands for any text
  };
  // P is this build's entry, O another platform's; T a top-level pair.
  const std::string P = R"("linux-x86_64": {"url": "https://h/p.zip", "signature": "s"})";
  const std::string O = R"("windows-x86_64": {"url": "https://h/w.zip", "signature": "s"})";
  const std::string T = R"("url": "https://h/top.zip", "signature": "s")";
  auto expand = [&](std::string text) {
    for (auto [mark, with] : {std::pair{"$P", P}, {"$O", O}, {"$T", T}}) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, with);
    }
    return text;
  };
  const Case cases[] = {
      {R"({"version": "1.0.8", "platforms": {$P}})", "update 1.0.8 https://h/p.zip"},
      {R"({"version": "1.0.7", "platforms": {$P}})", "none"},
      {R"({"version": "1.0.7-rc.1", "platforms": {$P}})", "none"},
      {R"({"version": "1.0.6", "platforms": {$P}})", "none"},
      {R"({"version": "1.0.8-beta.1", "platforms": {$P}})", "update 1.0.8-beta.1 https://h/p.zip"},
      {R"({"version": "1.0.7+2", "platforms": {$P}})", "update 1.0.7+2 https://h/p.zip"},
      {R"({"version": "1.1.0", "platforms": {$P}})", "update 1.1.0 https://h/p.zip"},
      {R"({"version": "v1.0.8", "platforms": {$P}})", "update 1.0.8 https://h/p.zip"},
      {R"({"version": "vvv1.0.8", "platforms": {$P}})", "update 1.0.8 https://h/p.zip"},
      {R"({"version": "V1.0.8", "platforms": {$P}})", "error: invalid value for `version`: *"},
      {R"({"version": "1.0", "platforms": {$P}})", "error: invalid value for `version`: *"},
      {R"({"version": 108, "platforms": {$P}})", "error: invalid type: *"},
      {R"({"name": "1.0.8", "platforms": {$P}})", "update 1.0.8 https://h/p.zip"},
      {R"({"version": "1.0.8", "name": "1.0.8", "platforms": {$P}})",
       "error: duplicate field `version`"},
      {R"({"version": "1.0.8", "version": "1.0.9", "platforms": {$P}})",
       "error: duplicate field `version`"},
      {R"({"platforms": {$P}})", "error: missing field `version`"},
      // The entry for this build, and what happens without one.
      {R"({"version": "1.0.8", "platforms": {$O}})", "error: *linux-x86_64*"},
      {R"({"version": "1.0.7", "platforms": {$O}})", "none"},
      {R"({"version": "1.0.8", "platforms": {$O, $P}, $T})", "update 1.0.8 https://h/p.zip"},
      {R"({"version": "1.0.8", "platforms": null, $T})", "update 1.0.8 https://h/top.zip"},
      {R"({"version": "1.0.8", $T})", "update 1.0.8 https://h/top.zip"},
      {R"({"version": "1.0.8", "platforms": null, "signature": "s"})",
       "error: the `url` field was not set on the updater response"},
      {R"({"version": "1.0.8", "url": "https://h/top.zip", "signature": null})",
       "error: the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.8", "platforms": {}, $T})", "error: *linux-x86_64*"},
      // Every entry is read: a malformed entry for another platform rejects the manifest.
      {R"({"version": "1.0.8", "platforms": {$P, "windows-x86_64": {"url": "https://h/w"}}})",
       "error: invalid entry `windows-x86_64` in `platforms`: missing field `signature`"},
      {R"({"version": "1.0.8", "platforms": {$P, "darwin-aarch64": {"signature": "s"}}})",
       "error: invalid entry `darwin-aarch64` in `platforms`: missing field `url`"},
      {R"({"version": "1.0.8", "platforms": {"linux-x86_64": {"url": "not a url", "signature": "s"}}})",
       "error: invalid entry `linux-x86_64` in `platforms`: invalid value for `url`: *"},
      {R"({"version": "1.0.8", "platforms": {$P, $P}})", "error: duplicate field `linux-x86_64`"},
      {R"({"version": "1.0.8", "platforms": [1]})", "error: invalid type: *"},
      // Keys the manifest does not define are ignored, at the top and inside entries.
      {R"({"version": "1.0.8", "extra": {"a": 1}, "platforms": {"linux-x86_64": {"url": "https://h/p.zip",
          "signature": "s", "with": ["x"]}}})",
       "update 1.0.8 https://h/p.zip"},
      {R"({"version": "1.0.8", "notes": null, "pub_date": null, "platforms": {$P}})",
       "update 1.0.8 https://h/p.zip"},
      {R"({"version": "1.0.8", "notes": 1, "platforms": {$P}})", "error: invalid type: *"},
      {R"({"version": "1.0.8", "pub_date": "2024-02-29T23:59:60.5+08:00", "platforms": {$P}})",
       "update 1.0.8 https://h/p.zip"},
      {R"({"version": "1.0.8", "pub_date": "2023-02-29T10:00:00Z", "platforms": {$P}})",
       "error: invalid value for `pub_date`: *"},
      {R"({"version": "1.0.8", "pub_date": "2024-01-01 10:00:00Z", "platforms": {$P}})",
       "error: invalid value for `pub_date`: *"},
      {R"({"version": "1.0.8", "pub_date": "2024-01-01T10:00:00", "platforms": {$P}})",
       "error: invalid value for `pub_date`: *"},
      {R"(["1.0.8"])", "error: invalid type: *"},
  };
  auto& server = *fixtures().server;
  nlohmann::json routes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    routes["/m/" + std::to_string(i)] = {{"status", 200}, {"body", expand(cases[i].manifest)}};
  }
  server.set_routes(routes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string got = outcome(test_updater({server.url("/m/" + std::to_string(i))}));
    EXPECT_TRUE(matches(got, cases[i].expected)) << cases[i].manifest << "\n got: " << got;
  }
}

// The members of a manifest that differ from another's, by name.
std::vector<std::string> changed_members(const shell::updater::ReleaseManifest& a,
                                         const shell::updater::ReleaseManifest& b) {
  std::vector<std::string> changed;
  if (a.version.to_string() != b.version.to_string()) changed.push_back("version");
  if (a.notes != b.notes) changed.push_back("notes");
  if (a.pub_date != b.pub_date) changed.push_back("pub_date");
  if (a.platforms.has_value() != b.platforms.has_value()) {
    changed.push_back("platforms");
  } else if (a.platforms) {
    for (size_t i = 0; i < std::min(a.platforms->size(), b.platforms->size()); ++i) {
      const auto& x = (*a.platforms)[i].second;
      const auto& y = (*b.platforms)[i].second;
      if (x.url.href() != y.url.href()) changed.push_back("platforms.*.url");
      if (x.signature != y.signature) changed.push_back("platforms.*.signature");
    }
  }
  if (a.top_level.has_value() != b.top_level.has_value()) {
    changed.push_back("top_level");
  } else if (a.top_level) {
    if (a.top_level->url.href() != b.top_level->url.href()) changed.push_back("top_level.url");
    if (a.top_level->signature != b.top_level->signature) changed.push_back("top_level.signature");
  }
  return changed;
}

TEST(UpdateCheck, EachManifestKeySetsExactlyItsMember) {
  struct Case {
    const char* key;
    const char* value;
    std::vector<std::string> members;
  };
  const Case cases[] = {
      {"version", R"("2.0.0")", {"version"}},
      {"name", R"("2.0.0")", {"version"}},
      {"notes", R"("n")", {"notes"}},
      {"pub_date", R"("2024-01-01T00:00:00Z")", {"pub_date"}},
      // With "platforms" the top-level pair is not needed and not kept.
      {"platforms",
       R"({"p": {"url": "https://h/p", "signature": "p"}})",
       {"platforms", "top_level"}},
      {"url", R"("https://h/b")", {"top_level.url"}},
      {"signature", R"("b")", {"top_level.signature"}},
      {"platforms.*.url", R"("https://h/q")", {"platforms.*.url"}},
      {"platforms.*.signature", R"("q")", {"platforms.*.signature"}},
  };
  const nlohmann::json base = {{"version", "1.0.0"}, {"url", "https://h/a"}, {"signature", "a"}};
  const nlohmann::json with_entry = {
      {"version", "1.0.0"}, {"platforms", {{"p", {{"url", "https://h/p"}, {"signature", "p"}}}}}};
  auto read = [](const nlohmann::json& object) {
    return shell::updater::read_release_manifest(base::json::parse(object.dump()).value());
  };
  std::vector<std::string> keys;
  for (const auto& c : cases) {
    keys.push_back(c.key);
    std::string key = c.key;
    bool in_entry = key.rfind("platforms.*.", 0) == 0;
    nlohmann::json object = in_entry ? with_entry : base;
    auto value = nlohmann::json::parse(c.value);
    if (in_entry) {
      object["platforms"]["p"][key.substr(12)] = value;
    } else {
      if (key == "name") object.erase("version");
      object[key] = value;
    }
    auto baseline = read(in_entry ? with_entry : base);
    auto manifest = read(object);
    ASSERT_TRUE(baseline.ok() && manifest.ok()) << c.key << ": " << manifest.message();
    EXPECT_EQ(changed_members(*baseline, *manifest), c.members) << c.key;
  }
  // The table covers every key the reader takes.
  EXPECT_EQ(keys, shell::updater::release_manifest_keys());
}

TEST(UpdateCheck, RecordCarriesManifestAndSettings) {
  auto& server = *fixtures().server;
  server.set_routes(
      {{"/latest.json",
        {{"body", R"({"version": "v1.0.8", "notes": "fixes", "pub_date": "2024-05-01T08:00:00Z",
                          "platforms": {"linux-x86_64": {"url": "https://h/p.zip", "signature": "sig"}}})"}}}});
  auto updater = test_updater({server.url("/latest.json")});
  updater.settings.windows =
      shell::updater::UpdaterWindowsSettings{{"--x"}, shell::updater::InstallMode::quiet};
  auto result = check_now(updater);
  ASSERT_TRUE(result.ok()) << result.message();
  ASSERT_TRUE(result->has_value());
  const auto& info = **result;
  EXPECT_EQ(info.version, "1.0.8");
  EXPECT_EQ(info.current_version, "1.0.7");
  EXPECT_EQ(info.notes, "fixes");
  EXPECT_EQ(info.pub_date, "2024-05-01T08:00:00Z");
  EXPECT_EQ(info.signature, "sig");
  EXPECT_EQ(info.raw_json["version"], "v1.0.8");
  EXPECT_EQ(info.pubkey, updater.settings.pubkey);
  EXPECT_EQ(info.install_mode, shell::updater::InstallMode::quiet);
  EXPECT_EQ(info.installer_args, std::vector<std::string>{"--x"});
  EXPECT_EQ(info.product_name, "varuvider");
}

TEST(UpdateCheck, PlaceholdersPlainAndEncoded) {
  auto version = base::SemVer::parse("1.0.7-rc.1+b.2").value();
  EXPECT_EQ(replace_endpoint_placeholders("https://h/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
                                          "%7B%7Bcurrent_version%7D%7D?v={{current_version}}"
                                          "&t={{target}}-{{arch}}&t2={{target}}",
                                          version, "linux", "x86_64"),
            "https://h/linux/x86_64/1.0.7-rc.1%2Bb.2?v=1.0.7-rc.1%2Bb.2&t=linux-x86_64&t2=linux");
  EXPECT_EQ(replace_endpoint_placeholders("https://h/latest.json", version, "linux", "x86_64"),
            "https://h/latest.json");

  // Through the check: the address parser writes braces in the path percent-encoded and
  // leaves those of the query as they are; both forms are replaced on the wire.
  auto& server = *fixtures().server;
  server.set_routes({});
  auto updater =
      test_updater({server.url("/u/{{target}}/{{arch}}/{{current_version}}?v={{current_version}}")},
                   "1.0.7+build.5");
  (void)check_now(updater);
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  const auto& request = requests.back();
  EXPECT_EQ(request["path"], "/u/linux/x86_64/1.0.7%2Bbuild.5?v=1.0.7%2Bbuild.5");
  EXPECT_EQ(request["headers"]["Accept"], "application/json");
  EXPECT_EQ(request["headers"]["User-Agent"], std::string(shell::updater::kUserAgent));
}

TEST(UpdateCheck, EndpointSequences) {
  auto& server = *fixtures().server;
  const std::string valid = R"({"version": "1.0.8", "url": "https://h/top.zip", "signature": "s"})";
  const std::string invalid = R"({"version": "1.0.8"})";
  server.set_routes({
      {"/valid", {{"body", valid}}},
      {"/invalid", {{"body", invalid}}},
      {"/204", {{"status", 204}, {"content_length", "none"}}},
      {"/500", {{"status", 500}, {"body", "oops"}}},
      {"/404", {{"status", 404}, {"body", valid}}},
      {"/empty", {{"body", ""}}},
      {"/not-json", {{"body", "{\"version\": "}}},
      {"/to-file", {{"status", 302}, {"headers", {{"Location", "file:///etc/passwd"}}}}},
      {"/to-valid", {{"status", 302}, {"headers", {{"Location", "/valid"}}}}},
      {"/loop", {{"status", 302}, {"headers", {{"Location", "/loop"}}}}},
      {"/huge", {{"content_length", "99999999999"}, {"body", "{}"}}},
  });
  const std::string refused = "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";
  auto at = [&](const char* path) { return server.url(path); };

  struct Case {
    std::vector<std::string> endpoints;
    const char* expected;       // the outcome; "*" stands for any text
    const char* not_requested;  // a path that must not have been asked for, or ""
  };
  const Case cases[] = {
      {{refused, at("/valid")}, "update 1.0.8 https://h/top.zip", ""},
      {{at("/204"), at("/valid")}, "none", "/valid"},
      {{at("/500"), at("/204")}, "none", ""},
      {{at("/500"), at("/500")}, "error: Could not fetch a valid release JSON from the remote", ""},
      {{at("/404"), at("/valid")}, "update 1.0.8 https://h/top.zip", ""},
      {{at("/empty"), at("/valid")}, "error: the release JSON from *", "/valid"},
      {{at("/not-json"), at("/valid")}, "error: the release JSON from *", "/valid"},
      {{refused}, "error: error sending request for url *", ""},
      // A status outside 2xx leaves the last error as it was.
      {{refused, at("/500")}, "error: error sending request for url *", ""},
      {{at("/invalid"), at("/500")},
       "error: the `url` field was not set on the updater response",
       ""},
      // A manifest that reads forgets earlier errors.
      {{at("/invalid"), refused, at("/valid")}, "update 1.0.8 https://h/top.zip", ""},
      // Redirects stay on http and https.
      {{at("/to-file")}, "error: error sending request for url *", ""},
      {{at("/to-valid")}, "update 1.0.8 https://h/top.zip", ""},
      {{at("/loop")}, "error: error sending request for url (*/loop): more than 10 redirects", ""},
      {{at("/huge")}, "error: the reply from * is too large to hold *", ""},
  };
  for (const auto& c : cases) {
    size_t before = server.requests().size();
    std::string got = outcome(test_updater(c.endpoints));
    std::string label = c.endpoints.front() + " ...";
    EXPECT_TRUE(matches(got, c.expected)) << label << "\n got: " << got;
    if (*c.not_requested != '\0') {
      auto requests = server.requests();
      for (size_t i = before; i < requests.size(); ++i) {
        EXPECT_NE(requests[i]["path"], c.not_requested) << label;
      }
    }
  }
}

TEST(UpdateCheck, CertificatesAreChecked) {
  auto& server = *fixtures().server;
  server.set_routes(
      {{"/valid", {{"body", R"({"version": "1.0.8", "url": "https://h/p", "signature": "s"})"}}}});
  // Without the test authority the system's store does not trust the server. A server of
  // its own, since a TLS session that a trusting check has made with the shared one could be
  // resumed without its certificate being shown again.
  TempDir folder;
  const fs::path tls = fixtures().ca_pem.parent_path();
  RouteServer fresh(folder.path(), tls / "server.pem", tls / "server.key");
  fresh.set_routes(
      {{"/valid", {{"body", R"({"version": "1.0.8", "url": "https://h/p", "signature": "s"})"}}}});
  auto untrusting = test_updater({fresh.url("/valid")});
  untrusting.transport.extra_ca_pem.clear();
  EXPECT_EQ(outcome(untrusting).rfind("error: error sending request for url", 0), 0u);
  auto trusting = test_updater({fresh.url("/valid")});
  EXPECT_EQ(outcome(trusting), "update 1.0.8 https://h/p");
  // The certificate names 127.0.0.1 only, so another name for the same server fails.
  auto wrong_name = test_updater({"https://localhost:" + std::to_string(server.port()) + "/valid"});
  EXPECT_EQ(outcome(wrong_name).rfind("error: error sending request for url", 0), 0u);
}

TEST(UpdateCheck, RedirectsFromHttpsToHttpOnlyWhenInsecureTransportIsAllowed) {
  auto& server = *fixtures().server;
  TempDir folder;
  RouteServer plain(folder.path());
  const std::string valid = R"({"version": "1.0.8", "url": "https://h/p", "signature": "s"})";
  plain.set_routes({{"/valid", {{"body", valid}}}});
  server.set_routes(
      {{"/to-plain", {{"status", 302}, {"headers", {{"Location", plain.url("/valid")}}}}},
       {"/to-tls", {{"status", 307}, {"headers", {{"Location", "/valid"}}}}},
       {"/valid", {{"body", valid}}}});
  auto secure = test_updater({server.url("/to-plain")});
  EXPECT_TRUE(matches(outcome(secure),
                      "error: error sending request for url (*/to-plain): "
                      "redirect from https to http refused"))
      << outcome(secure);
  EXPECT_TRUE(plain.requests().empty());
  auto insecure = test_updater({server.url("/to-plain")});
  insecure.settings.dangerousInsecureTransportProtocol = true;
  EXPECT_EQ(outcome(insecure), "update 1.0.8 https://h/p");
  // The record carries the rule on to the download.
  auto record = check_now(test_updater({server.url("/to-tls")}));
  ASSERT_TRUE(record.ok() && record->has_value()) << record.message();
  EXPECT_FALSE((*record)->transport.allow_insecure_redirects);
  auto insecure_record = check_now(insecure);
  ASSERT_TRUE(insecure_record.ok() && insecure_record->has_value());
  EXPECT_TRUE((*insecure_record)->transport.allow_insecure_redirects);
}

TEST(UpdateCheck, StalledServersEndTheCheckWithAnError) {
  auto& server = *fixtures().server;
  const std::string valid = R"({"version": "1.0.8", "url": "https://h/p", "signature": "s"})";
  server.set_routes({
      {"/silent", {{"stall", "silent"}}},
      // A head that never ends is no progress, however often a byte of it comes.
      {"/head", {{"stall", "head"}, {"every", 0.05}}},
      {"/body", {{"stall", "body"}, {"every", 1.0}, {"body", valid}}},
      // A body that keeps coming is progress: it is read to its end, though that takes longer
      // than the bound (60 bytes, one each 0.2 s, against 10 s), which leaves a loaded machine
      // room to set up the connection within it.
      {"/slow", {{"stall", "body"}, {"every", 0.2}, {"body", valid}}},
      // The body of a reply that is not read is dropped with its connection, not drained.
      {"/unread",
       {{"stall", "body"}, {"status", 500}, {"every", 1.0}, {"body", std::string(1000, 'x')}}},
  });
  struct Case {
    const char* path;
    std::chrono::milliseconds bound;
    const char* expected;
  };
  const Case cases[] = {
      {"/silent", std::chrono::milliseconds(300),
       "error: error sending request for url (*/silent): the transfer made no progress for 300 ms"},
      {"/head", std::chrono::milliseconds(300), "error: * made no progress for 300 ms"},
      {"/body", std::chrono::milliseconds(300), "error: * made no progress for 300 ms"},
      {"/slow", std::chrono::seconds(10), "update 1.0.8 https://h/p"},
      {"/unread", shell::updater::kStallTimeout,
       "error: Could not fetch a valid release JSON from the remote"},
  };
  for (const auto& c : cases) {
    auto updater = test_updater({server.url(c.path)});
    updater.transport.stall_timeout = c.bound;
    std::string got = outcome(updater);
    EXPECT_TRUE(matches(got, c.expected)) << c.path << "\n got: " << got;
  }
}

TEST(UpdateCheck, NoEndpoints) {
  shell::updater::UpdaterSettings settings;
  settings.pubkey = fixtures().key.pubkey_base64();
  auto updater =
      shell::updater::make_updater(settings, base::SemVer::parse("1.0.7").value(), "varuvider");
  ASSERT_FALSE(updater.ok());
  EXPECT_EQ(updater.message(), "Updater does not have any endpoints set.");
}

// The manifest is parsed and read where the runner puts the work, never in the transfer's
// callback on the main context: a manifest of many entries, as a hostile server sends one,
// leaves the main loop free. The answer comes through the runner too, errors included.
TEST(UpdateCheck, ManifestsAreReadThroughTheRunner) {
  std::string many = R"({"version": "1.0.8", "platforms": {)";
  for (int i = 0; i < 100000; ++i)
    many += "\"p" + std::to_string(i) + R"(": {"url": "https://h/p", "signature": "s"}, )";
  many += R"("linux-x86_64": {"url": "https://h/p.zip", "signature": "s"}}})";
  auto& server = *fixtures().server;
  server.set_routes({{"/many", {{"body", many}}}, {"/500", {{"status", 500}, {"body", "x"}}}});
  struct Case {
    const char* path;
    const char* outcome;
    size_t jobs;  // the manifest's reading, then the answer
  };
  const Case cases[] = {
      {"/many", "update 1.0.8", 2},
      {"/500", "error: Could not fetch a valid release JSON from the remote", 1},
  };
  for (const auto& c : cases) {
    std::vector<std::function<void()>> jobs;
    std::optional<std::string> outcome;
    shell::updater::check_for_update(
        test_updater({server.url(c.path)}),
        [&](auto result) {
          if (!result) {
            outcome = "error: " + result.message();
          } else {
            outcome = *result ? "update " + (*result)->version : "none";
          }
        },
        [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
    // The transfer ends on the main context and hands its work to the runner, no more.
    ASSERT_TRUE(test_support::loop_until([&] { return !jobs.empty(); }, std::chrono::minutes(1)))
        << c.path;
    for (size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_FALSE(outcome.has_value()) << c.path << ": answered before the runner ran its work";
      auto job = std::move(jobs[i]);
      job();
    }
    EXPECT_EQ(jobs.size(), c.jobs) << c.path;
    EXPECT_EQ(outcome, c.outcome) << c.path;
  }
}

}  // namespace
