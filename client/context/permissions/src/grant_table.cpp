// Builds the command grant table, compiling every origin text and label glob of the generated data.
#include "client/context/permissions/grant_table.h"

#include "generated_tables.h"
#include "grant_table_build.h"

namespace client::permissions {
namespace {

base::Result<std::vector<LabelGlob>> compile_globs(tables::Texts texts, std::string_view key) {
  std::vector<LabelGlob> globs;
  globs.reserve(texts.size());
  for (std::string_view text : texts) {
    auto glob = compile_label_glob(text);
    if (!glob.ok())
      return base::Error{std::string("label glob \"") + std::string(text) + std::string("\" of ") +
                         std::string(key) + ": " + glob.message()};
    globs.push_back(std::move(glob).value());
  }
  return globs;
}

base::Result<CommandGrant> compile_grant(const tables::GrantRow& row, std::string_view key) {
  CommandGrant grant{std::nullopt, {}, {}, GrantOrigin{GrantOrigin::Local{}}};
  // Remote grants compile their origin first, then window globs, then web-view globs.
  if (row.origin == tables::OriginKind::remote) {
    auto origin = parse_remote_url_pattern(row.origin_text);
    if (!origin.ok())
      return base::Error{std::string("origin \"") + std::string(row.origin_text) +
                         std::string("\" of ") + std::string(key) + ": " + origin.message()};
    grant.origin = std::move(origin).value();
  }
  auto windows = compile_globs(row.window_globs, key);
  if (!windows.ok()) return windows.error();
  auto webviews = compile_globs(row.webview_globs, key);
  if (!webviews.ok()) return webviews.error();
  grant.windowGlobs = std::move(windows).value();
  grant.webviewGlobs = std::move(webviews).value();
  return grant;
}

}  // namespace

base::Result<GrantTable> build_grant_table() {
  return build_grant_table_from(tables::kKeys, tables::kGrantSets);
}

base::Result<GrantTable> build_grant_table_from(std::span<const tables::KeyRow> keys,
                                                std::span<const tables::GrantSetRow> sets) {
  GrantTable table;
  for (const tables::KeyRow& key : keys) {
    const tables::GrantSetRow& set = sets[key.grant_set];
    std::vector<CommandGrant> grants;
    grants.reserve(set.grants.size());
    // A text that several grants carry is compiled anew for each of them.
    for (const tables::GrantRow& row : set.grants) {
      auto grant = compile_grant(row, key.key);
      if (!grant.ok()) return grant.error();
      grants.push_back(std::move(grant).value());
    }
    table.insert_or_assign(std::string(key.key), std::move(grants));
  }
  return table;
}

}  // namespace client::permissions
