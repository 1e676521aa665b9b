// The icon's pixmaps: byte order, sizes, proportions and the averaging of transparent pixels.
#include "shell/facilities/tray/sni_pixmaps.h"

#include <gtest/gtest.h>

namespace shell::tray {
namespace {

RgbaIcon icon_of(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
  return RgbaIcon{pixels, width, height, nullptr};
}

TEST(SniPixmaps, TheImageItselfInArgbNetworkOrder) {
  // Two pixels: opaque (10, 20, 30) and half-transparent (200, 100, 50).
  const std::vector<uint8_t> rgba{10, 20, 30, 255, 200, 100, 50, 128};
  auto pixmaps = sni_pixmaps(icon_of(rgba, 2, 1));
  ASSERT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps[0].width, 2);
  EXPECT_EQ(pixmaps[0].height, 1);
  EXPECT_EQ(pixmaps[0].argb, (std::vector<uint8_t>{255, 10, 20, 30, 128, 200, 100, 50}));
}

TEST(SniPixmaps, SmallerSizesBelowTheImagesOwnSmallestFirst) {
  struct Case {
    uint32_t width, height;
    std::vector<std::pair<int, int>> sizes;
  };
  const Case cases[] = {
      {32, 32, {{16, 16}, {22, 22}, {24, 24}, {32, 32}}},
      {128, 128, {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {128, 128}}},
      {24, 24, {{16, 16}, {22, 22}, {24, 24}}},
      {16, 16, {{16, 16}}},
      {8, 8, {{8, 8}}},
      // Proportions are kept: the larger side takes the size.
      {64, 32, {{16, 8}, {22, 11}, {24, 12}, {32, 16}, {64, 32}}},
      {1, 40, {{1, 16}, {1, 22}, {1, 24}, {1, 32}, {1, 40}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4, 200);
    std::vector<std::pair<int, int>> sizes;
    for (const auto& p : sni_pixmaps(icon_of(rgba, c.width, c.height))) {
      sizes.emplace_back(p.width, p.height);
      EXPECT_EQ(p.argb.size(), size_t(p.width) * p.height * 4);
    }
    EXPECT_EQ(sizes, c.sizes) << c.width << "x" << c.height;
  }
}

TEST(SniPixmaps, ScalingAveragesOnlyWhatCanBeSeen) {
  // 32 x 32: the 15 left columns opaque red, the rest transparent with a green that shows
  // nowhere. A pixel that covers both parts takes the red alone, at the opacity of the share of
  // red it covers: at 16 x 16 the eighth column covers one red and one transparent column, at
  // 22 x 22 the eleventh covers 0.45 of a red one and a whole transparent one.
  std::vector<uint8_t> rgba(32 * 32 * 4);
  for (size_t y = 0; y < 32; ++y)
    for (size_t x = 0; x < 32; ++x) {
      uint8_t* p = &rgba[(y * 32 + x) * 4];
      if (x < 15) {
        p[0] = 255, p[3] = 255;
      } else {
        p[1] = 255;
      }
    }
  auto pixmaps = sni_pixmaps(icon_of(rgba, 32, 32));
  ASSERT_EQ(pixmaps.size(), 4u);
  ASSERT_EQ(pixmaps[1].width, 22);
  const auto at = [](const SniPixmap& p, int x, int y) {
    const uint8_t* px = &p.argb[(size_t(y) * p.width + x) * 4];
    return std::vector<uint8_t>(px, px + 4);
  };
  using Px = std::vector<uint8_t>;
  EXPECT_EQ(at(pixmaps[0], 0, 0), (Px{255, 255, 0, 0}));
  EXPECT_EQ(at(pixmaps[0], 6, 15), (Px{255, 255, 0, 0}));
  EXPECT_EQ(at(pixmaps[0], 7, 9), (Px{128, 255, 0, 0}));
  EXPECT_EQ(at(pixmaps[0], 8, 9), (Px{0, 0, 0, 0}));
  EXPECT_EQ(at(pixmaps[1], 10, 5), (Px{80, 255, 0, 0}));
  EXPECT_EQ(at(pixmaps[1], 21, 21), (Px{0, 0, 0, 0}));
  // At its own size the image is only reordered.
  EXPECT_EQ(at(pixmaps[3], 14, 31), (Px{255, 255, 0, 0}));
  EXPECT_EQ(at(pixmaps[3], 15, 0)[0], 0);
}

TEST(SniPixmaps, NothingForAnImageThatDoesNotFitItsSize) {
  const std::vector<uint8_t> short_by_one(16 * 16 * 4 - 1, 1);
  EXPECT_TRUE(sni_pixmaps(icon_of(short_by_one, 16, 16)).empty());
  EXPECT_TRUE(sni_pixmaps(icon_of({}, 0, 0)).empty());
  EXPECT_TRUE(sni_pixmaps(icon_of({}, 0, 16)).empty());
  // A size whose byte count wraps around to the pixels' count (none) fits no better.
  EXPECT_TRUE(sni_pixmaps(icon_of({}, 1u << 31, 1u << 31)).empty());
}

}  // namespace
}  // namespace shell::tray
