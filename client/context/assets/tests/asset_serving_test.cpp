// Requests at the program's own origin, answered from the real embedded store.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "client/context/assets/asset_bundle.h"
#include "shell/assets/serve_asset.h"

namespace client {
namespace {

std::vector<std::uint8_t> source_file(std::string_view path) {
  std::ifstream in(std::string(WEB_FOLDER) + std::string(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetServing, AnswersEveryRequestWithAFileOfTheRightType) {
  const AssetBundle store = embedded_asset_bundle();
  struct Case {
    std::string_view request;
    std::string_view file;
    std::string_view type;
    std::size_t debug_lines;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html", 0},
      {"", "/index.html", "text/html", 0},
      {"/index.html", "/index.html", "text/html", 0},
      {"/main.js", "/main.js", "text/javascript", 0},
      {"/styles.css/", "/styles.css", "text/css", 0},
      {"/assets/javascript%2Esvg", "/assets/javascript.svg", "image/svg+xml", 0},
      {"/assets/framework.svg", "/assets/framework.svg", "image/svg+xml", 0},
      {"/dialog", "/dialog.html", "text/html", 1},
      {"/no/such/page", "/index.html", "text/html", 3},
      {"/missing.css", "/index.html", "text/html", 3},
      {"/assets/../main.js", "/index.html", "text/html", 3},
      {"/%zz%2", "/index.html", "text/html", 3},
  };
  for (const Case& c : cases) {
    const shell::AssetResponse response = shell::serve_asset(store, c.request, std::nullopt);
    EXPECT_EQ(response.status, 200) << c.request;
    EXPECT_EQ(response.key, c.file) << c.request;
    EXPECT_EQ(response.body, source_file(c.file)) << c.request;
    EXPECT_EQ(response.content_type, c.type) << c.request;
    EXPECT_EQ(response.debug_log.size(), c.debug_lines) << c.request;
    EXPECT_FALSE(response.content_security_policy) << c.request;
  }
  EXPECT_EQ(shell::serve_asset(store, "/dialog", std::nullopt).debug_log.at(0),
            "Asset `dialog` not found; fallback to dialog.html");
}

TEST(AssetServing, AConfiguredPolicyCarriesTheScriptHash) {
  const AssetBundle store = embedded_asset_bundle();
  const auto policy = shell::Csp::parse("default-src 'self'");
  const shell::AssetResponse page = shell::serve_asset(store, "/dialog.html", policy);
  EXPECT_EQ(page.content_security_policy,
            "default-src 'self'; script-src 'self' " + std::string(store.global_hashes()[0].text));
}

}  // namespace
}  // namespace client
