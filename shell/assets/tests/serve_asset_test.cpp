// Tests of the serving rules against a small in-memory store.
#include "shell/assets/serve_asset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace shell {
namespace {

using ::testing::ElementsAre;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A store of plain files; its hashes are one script and one style hash for every page.
class MapStore final : public AssetStore {
 public:
  using Files = std::map<std::string, std::string>;
  explicit MapStore(Files files) : files_(std::move(files)) {}

  std::optional<std::vector<std::uint8_t>> asset_store_get(std::string_view key) const override {
    const auto found = files_.find(std::string(key));
    if (found == files_.end()) return std::nullopt;
    return bytes_of(found->second);
  }
  std::vector<StoredAsset> asset_store_iter() const override { return {}; }
  std::vector<ScriptHash> asset_store_csp_hashes(std::string_view) const override {
    return {{ScriptHashKind::script, "'sha256-S'"}, {ScriptHashKind::style, "'sha256-T'"}};
  }

 private:
  std::map<std::string, std::string> files_;
};

const MapStore& site() {
  static const MapStore store(MapStore::Files{
      {"/index.html", "<!DOCTYPE html><title>start</title>"},
      {"/dialog.html", "<!doctype html>\xFF<p>dialog</p>"},
      {"/docs/index.html", "<html><p>docs</p>"},
      {"/main.js", "'use strict';\n"},
      {"/styles.css", "body { margin: 0 }\n"},
      {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
  });
  return store;
}

TEST(AssetRequestKey, PreparesTheRequestAndMakesItAKey) {
  struct Case {
    std::string_view request;
    std::string_view key;
  };
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/styles.css/", "/styles.css"},  // one trailing slash removed
      {"/assets/javascript%2Esvg", "/assets/javascript.svg"},
      {"/assets/javascript%2esvg", "/assets/javascript.svg"},
      {"/a//b/./c", "/a/b/c"},                             // empty and "." segments vanish
      {"/a\\b", "/a/b"},                                   // a backslash separates too
      {"/assets/../index.html", "/assets/../index.html"},  // ".." stays and matches nothing
      {"/%2e%2e/%2E%2E/etc", "/../../etc"},
      {"/%zz%4", "/%zz%4"},  // bad escapes stay as they are
      {"/100%", "/100%"},
      {"/%FFa",
       "/\xEF\xBF\xBD"
       "a"},  // invalid UTF-8 becomes U+FFFD
      {"/%E6%9A%97.html", "/\xE6\x9A\x97.html"},
      {"/%2F", "/"},  // decoded after the slash was removed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asset_key(asset_request_text(c.request)), c.key) << "request " << c.request;
  }
}

TEST(ServeAsset, FollowsTheFallbackChainAndLogsEachStep) {
  struct Case {
    std::string_view request;
    std::string_view key;
    std::size_t log_lines;
  };
  const Case cases[] = {
      {"/main.js", "/main.js", 0},
      {"/", "/index.html", 0},
      {"/dialog", "/dialog.html", 1},
      {"/docs/", "/docs/index.html", 2},
      {"/nothing.png", "/index.html", 3},
      {"/Index.html", "/index.html", 3},  // keys are case-sensitive
      {"/../main.js", "/index.html", 3},
  };
  for (const Case& c : cases) {
    const AssetResponse response = serve_asset(site(), c.request, std::nullopt);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.key, c.key) << "request " << c.request;
    EXPECT_EQ(response.debug_log.size(), c.log_lines) << "request " << c.request;
  }

  EXPECT_THAT(serve_asset(site(), "/nothing", std::nullopt).debug_log,
              ElementsAre("Asset `nothing` not found; fallback to nothing.html",
                          "Asset `nothing` not found; fallback to nothing/index.html",
                          "Asset `nothing` not found; fallback to index.html"));
}

TEST(ServeAsset, EscapesControlCharactersOfTheLoggedPath) {
  const AssetResponse response = serve_asset(site(), "/a%0Ab%1B%7F%C2%85c", std::nullopt);
  ASSERT_EQ(response.debug_log.size(), 3u);
  EXPECT_EQ(response.debug_log.back(),
            "Asset `a\\u{0a}b\\u{1b}\\u{7f}\\u{85}c` not found; fallback to index.html");
  EXPECT_EQ(response.key, "/index.html");
}

TEST(ServeAsset, AnswersNotFoundOnlyWhenTheStartPageIsUnreadable) {
  const MapStore broken(MapStore::Files{{"/main.js", "'use strict';\n"}});
  const AssetResponse response = serve_asset(broken, "/nothing", std::nullopt);
  EXPECT_EQ(response.status, 404);
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(response.debug_log.size(), 3u);
  EXPECT_EQ(serve_asset(broken, "/main.js", std::nullopt).status, 200);
}

TEST(AssetContentType, SniffsThenFallsBackToTheExtension) {
  struct Case {
    std::string_view bytes;
    std::string_view request;
    std::string_view type;
  };
  const Case cases[] = {
      {"<!DOCTYPE html>", "logo.svg", "image/svg+xml"},  // ".svg" wins without sniffing
      {"<!DOCTYPE html>", "styles.css", "text/html"},
      {"\r\n  <HTML lang=en>", "page", "text/html"},
      {"<button>", "styles.css", "text/css"},  // "<b" alone is a tag, "<button" is not
      {"body { margin: 0 }", "styles.css", "text/css"},
      {"'use strict';", "main.js", "text/javascript"},
      {"\x89PNG\r\n\x1A\n....", "main.js", "image/png"},
      {"<?xml version=\"1.0\"?>", "feed", "text/xml"},
      {"plain words", "notes.txt", "text/html"},  // any other extension counts as HTML
      {"plain words", "notes", "text/html"},
      {"", "main.js", "text/javascript"},
  };
  for (const Case& c : cases) {
    const auto bytes = bytes_of(c.bytes);
    EXPECT_EQ(asset_content_type(bytes, c.request), c.type) << c.request << ": " << c.bytes;
  }
}

TEST(ServeAsset, TypesByTheRequestNotByTheFallbackKey) {
  EXPECT_EQ(serve_asset(site(), "/logo.svg", std::nullopt).content_type, "image/svg+xml");
  EXPECT_EQ(serve_asset(site(), "/styles.css/", std::nullopt).content_type, "text/css");
  EXPECT_EQ(serve_asset(site(), "/missing.js", std::nullopt).content_type, "text/html");
  EXPECT_EQ(serve_asset(site(), "/missing.svg", std::nullopt).content_type, "image/svg+xml");
}

TEST(ServeAsset, PassesPagesOnAsValidUtf8AndOtherFilesAsStored) {
  EXPECT_EQ(text_of(serve_asset(site(), "/dialog.html", std::nullopt).body),
            "<!doctype html>\xEF\xBF\xBD<p>dialog</p>");
  const MapStore binary(
      MapStore::Files{{"/index.html", "<p>"}, {"/data.bin", std::string("\xFF\0\x80", 3)}});
  EXPECT_EQ(text_of(serve_asset(binary, "/data.bin", std::nullopt).body),
            std::string("\xFF\0\x80", 3));
}

TEST(ServeAsset, SendsAPolicyOnlyWhenConfiguredAndOnlyWithPages) {
  EXPECT_FALSE(serve_asset(site(), "/", std::nullopt).content_security_policy);

  const Csp policy = Csp::parse("default-src 'self'; img-src data:");
  const AssetResponse page = serve_asset(site(), "/", policy);
  EXPECT_EQ(page.content_security_policy,
            "default-src 'self'; img-src data:; script-src 'self' 'sha256-S'; "
            "style-src 'self' 'sha256-T'");
  EXPECT_FALSE(serve_asset(site(), "/main.js", policy).content_security_policy);

  // A page served by the fallback carries the policy of the page it is.
  EXPECT_TRUE(serve_asset(site(), "/nothing", policy).content_security_policy);
}

TEST(Csp, ParsesAndExtendsDirectives) {
  Csp policy = Csp::parse("  Script-Src  'self'  ;; img-src 'none' ; ");
  EXPECT_EQ(policy.to_string(), "script-src 'self'; img-src 'none'");
  policy.add_source("script-src", "'sha256-S'");
  policy.add_source("script-src", "'sha256-S'");  // no duplicates
  policy.add_source("style-src", "'sha256-T'");   // unrestricted before: left unrestricted
  EXPECT_EQ(policy.to_string(), "script-src 'self' 'sha256-S'; img-src 'none'");
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequence) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xE2\x82"
       "x",
       "\xEF\xBF\xBD"
       "x"},                                                     // one for a cut sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong form
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
}

}  // namespace
}  // namespace shell
