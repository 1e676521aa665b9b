// The application context as the shell receives it: configuration, identity, icons, the
// command gate, the embedded files and the page API scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.h"
#include "shell/command_gate.h"
#include "shell/config/app_config.h"

namespace shell {

class AssetStore;  // shell/assets/asset_store.h

// An icon image: RGBA pixels, four bytes a pixel, row by row. The pixels either live in
// constant data (`pixels` refers to them) or in `owned` (a copy made with clone_image).
struct RgbaIcon {
  std::span<const uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  std::shared_ptr<const std::vector<uint8_t>> owned;
};

// Whether the pixels fill the icon's size exactly, four bytes a pixel: only such an image can
// become a native icon. The pixel count is compared, which no size can make wrap around.
inline bool is_well_formed(const RgbaIcon& icon) {
  return icon.width > 0 && icon.height > 0 && icon.pixels.size() % 4 == 0 &&
         icon.pixels.size() / 4 == uint64_t{icon.width} * icon.height;
}

// An independent copy of an icon: the copy holds its own pixels.
RgbaIcon clone_image(const RgbaIcon& icon);

struct PackageIdentity {
  std::string product_name;
  base::SemVer package_version;
  std::string_view author;
  std::string_view package_description;
  std::string_view moduleName;
};

// The page API scripts in the order they are put into every page.
using PageApiScripts = std::span<const std::string_view>;

struct ApplicationContext {
  config::ApplicationConfig config;
  PackageIdentity package_identity;
  std::optional<std::vector<uint8_t>> app_icon;
  std::optional<RgbaIcon> default_window_icon;
  std::optional<RgbaIcon> tray_icon;
  // Shared so that the shell's threads can hold them; the context alone creates them.
  std::shared_ptr<const CommandGate> access_authority;
  std::shared_ptr<const AssetStore> asset_bundle;
  std::optional<PageApiScripts> page_api_scripts;
};

}  // namespace shell
