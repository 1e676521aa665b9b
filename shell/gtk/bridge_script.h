// The bridge script of the isolated script world, embedded from bridge.js.
#pragma once

#include <string_view>

namespace shell::gtk {

extern const std::string_view kBridgeScript;

}  // namespace shell::gtk
