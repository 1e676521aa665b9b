// The program's default window icon: its own 32x32 icon as RGBA pixels in constant data.
#pragma once

#include "shell/context.h"

namespace client {

// Refers to the constant pixels; copies of it share them.
shell::RgbaIcon default_window_icon();

}  // namespace client
