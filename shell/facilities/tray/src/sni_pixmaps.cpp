// The icon's ARGB32 pixmaps for StatusNotifierItem hosts.
#include "shell/facilities/tray/sni_pixmaps.h"

#include <algorithm>
#include <cmath>

namespace shell::tray {
namespace {

// The source pixels that one target pixel along an axis covers, with the share of each.
struct Span {
  uint32_t first = 0;
  std::vector<double> weights;
};

std::vector<Span> spans(uint32_t from, uint32_t to) {
  std::vector<Span> out(to);
  const double step = double(from) / to;
  for (uint32_t t = 0; t < to; ++t) {
    const double begin = t * step, end = (t + 1) * step;
    out[t].first = uint32_t(begin);
    for (uint32_t s = out[t].first; s < from && s < end; ++s)
      out[t].weights.push_back(std::min(end, s + 1.0) - std::max(begin, double(s)));
  }
  return out;
}

uint8_t to_byte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

SniPixmap scaled(const RgbaIcon& icon, uint32_t width, uint32_t height) {
  SniPixmap out{int32_t(width), int32_t(height), std::vector<uint8_t>(size_t(width) * height * 4)};
  const auto columns = spans(icon.width, width), rows = spans(icon.height, height);
  uint8_t* to = out.argb.data();
  for (const Span& row : rows) {
    for (const Span& column : columns) {
      double area = 0, alpha = 0, red = 0, green = 0, blue = 0;
      for (size_t j = 0; j < row.weights.size(); ++j) {
        for (size_t i = 0; i < column.weights.size(); ++i) {
          const double w = row.weights[j] * column.weights[i];
          const uint8_t* p =
              icon.pixels.data() + ((row.first + j) * size_t(icon.width) + column.first + i) * 4;
          const double a = w * p[3];
          area += w;
          alpha += a;
          red += a * p[0];
          green += a * p[1];
          blue += a * p[2];
        }
      }
      to[0] = to_byte(area > 0 ? alpha / area : 0);
      to[1] = to_byte(alpha > 0 ? red / alpha : 0);
      to[2] = to_byte(alpha > 0 ? green / alpha : 0);
      to[3] = to_byte(alpha > 0 ? blue / alpha : 0);
      to += 4;
    }
  }
  return out;
}

}  // namespace

std::vector<SniPixmap> sni_pixmaps(const RgbaIcon& icon) {
  if (!is_well_formed(icon)) return {};
  const uint32_t larger = std::max(icon.width, icon.height);
  std::vector<SniPixmap> out;
  for (uint32_t size : kSniPixmapSizes) {
    if (size >= larger) break;
    out.push_back(scaled(icon, std::max(1u, uint32_t(uint64_t(icon.width) * size / larger)),
                         std::max(1u, uint32_t(uint64_t(icon.height) * size / larger))));
  }
  out.push_back(scaled(icon, icon.width, icon.height));
  return out;
}

}  // namespace shell::tray
