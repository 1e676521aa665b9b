// The bridge script of the isolated script world, embedded from bridge.js.
#pragma once

#include <string_view>

#include "velmora_bridge_text.h"

namespace shell::gtk {

inline const std::string_view& kBridgeScript = texts::kBridge;

}  // namespace shell::gtk
