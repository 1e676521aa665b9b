// The origin at which the shell serves the program's own pages.
#pragma once

#include <string_view>

namespace shell {

// A caller is local when the document that sent a call has exactly this origin.
inline constexpr std::string_view kAssetScheme = "velmora";
inline constexpr std::string_view kAssetOrigin = "velmora://localhost";

}  // namespace shell
