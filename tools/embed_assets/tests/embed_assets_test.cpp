// Tests of the build step: the perfect-hash search and the policy hash text.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/embed_assets/src/bundle_source.h"
#include "tools/embed_assets/src/perfect_hash.h"

namespace embed_assets {
namespace {

// Every path must sit in the slot that the store computes for it, and no slot twice.
void expect_own_slots(const std::vector<std::string>& paths) {
  auto layout = build_perfect_hash(paths);
  ASSERT_TRUE(layout.ok()) << layout.message();
  ASSERT_EQ(layout->slot_to_path.size(), paths.size());
  EXPECT_EQ(layout->pairs.size(), (paths.size() + kPathsPerPair - 1) / kPathsPerPair);
  EXPECT_EQ(std::set<std::size_t>(layout->slot_to_path.begin(), layout->slot_to_path.end()).size(),
            paths.size());
  for (std::size_t slot = 0; slot < paths.size(); ++slot) {
    const std::string& path = paths[layout->slot_to_path[slot]];
    EXPECT_EQ(client::assets::path_slot(client::assets::path_hash(path, layout->key), layout->pairs,
                                        paths.size()),
              slot)
        << path;
  }
}

TEST(PerfectHash, GivesEveryPathItsOwnSlot) {
  expect_own_slots({"/index.html", "/main.js", "/styles.css", "/dialog.html",
                    "/assets/javascript.svg", "/assets/framework.svg"});
  expect_own_slots({"/only.html"});
  expect_own_slots({});

  // Many similar paths, as a larger site would have.
  std::mt19937 random(7);
  std::vector<std::string> many;
  std::set<std::string> seen;
  while (many.size() < 400) {
    std::string path = "/page" + std::to_string(random() % 100000) + ".html";
    if (seen.insert(path).second) many.push_back(path);
  }
  expect_own_slots(many);
}

TEST(PerfectHash, IsDeterministicAndRefusesDuplicates) {
  const std::vector<std::string> paths = {"/a", "/b", "/c"};
  auto first = build_perfect_hash(paths);
  auto second = build_perfect_hash(paths);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->key, second->key);
  EXPECT_EQ(first->slot_to_path, second->slot_to_path);

  EXPECT_FALSE(build_perfect_hash(std::vector<std::string>{"/a", "/a"}).ok());
}

TEST(BundleSource, RefusesPathsWithoutRoot) {
  EXPECT_FALSE(bundle_source({WebFile{"index.html", {}}}).ok());
}

TEST(BundleSource, HashTextIsTheSha256SourceExpression) {
  // The SHA-256 digest of no bytes, a published value.
  EXPECT_EQ(csp_sha256({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_sha256({'a', 'b', 'c'}).size(), 53u);
}

}  // namespace
}  // namespace embed_assets
