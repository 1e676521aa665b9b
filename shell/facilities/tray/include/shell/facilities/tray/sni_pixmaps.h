// The icon as a StatusNotifierItem carries it: ARGB32 pixmaps in network byte order, at the
// sizes that tray hosts draw.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/context.h"

namespace shell::tray {

struct SniPixmap {
  int32_t width = 0;
  int32_t height = 0;
  // Four bytes a pixel, row by row: alpha, red, green, blue (not premultiplied).
  std::vector<uint8_t> argb;
};

// The sizes offered besides the image's own: what panels of 16 to 32 pixels draw, so that a host
// picks one at its size instead of scaling the image itself (often without smoothing).
inline constexpr uint32_t kSniPixmapSizes[] = {16, 22, 24, 32};

// The image at its own size and at each of kSniPixmapSizes below its larger side, smallest
// first. A smaller copy keeps the image's proportions, and each of its pixels is the average of
// the pixels it covers, weighted by their opacity, so that transparent pixels lend no colour.
// Nothing for an image whose pixel count does not fit its size.
std::vector<SniPixmap> sni_pixmaps(const RgbaIcon& icon);

}  // namespace shell::tray
