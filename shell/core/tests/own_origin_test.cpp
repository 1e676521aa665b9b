// The one rule for the program's own pages, against the addresses that look like them.
#include "shell/own_origin.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(OwnOrigin, OnlyTheOwnSchemeAndHostWithoutAPortAreOwnPages) {
  struct Case {
    const char* address;
    bool own;
  } cases[] = {
      {"velmora://localhost", true},  // the origin as a document reports it
      {"velmora://localhost/", true},
      {"velmora://localhost/dialog.html?x=1#y", true},  // the own scheme with a path
      {"VELMORA://localhost/index.html", true},         // schemes are case-insensitive
      {"velmora://localhost:8080/index.html", false},   // another port
      {"velmora://localhost:0/", false},
      {"velmora://other/index.html", false},  // the own scheme with another host
      {"velmora://LOCALHOST/", false},        // a non-special scheme's host keeps its case
      {"velmora:localhost", false},           // no host at all
      {"velmora:///index.html", false},
      {"http://localhost", false},
      {"http://localhost:8001/pc.php", false},
      {"https://localhost/", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_page(c.address), c.own) << c.address;
  // The URL standard's origin of the own scheme is opaque: the rule never compares origins.
  EXPECT_EQ(base::Url::parse(kAssetOrigin)->origin(), "null");
  EXPECT_TRUE(is_own_page(kAssetOrigin));
}

}  // namespace
}  // namespace shell
