// Which documents a frame below the top one may show.
#pragma once

#include <string_view>

#include "shell/own_origin.h"

namespace shell::channel {

using ::shell::is_own_page;
using ::shell::kAssetOrigin;
using ::shell::kAssetScheme;

// Whether a frame below the top one may show the document at `frame_url` in a view whose
// top document is at `top_url`: the program's own pages show in frames only inside its own
// pages, so that a remote page cannot dress them up as its own.
bool may_show_in_frame(std::string_view frame_url, std::string_view top_url);

}  // namespace shell::channel
