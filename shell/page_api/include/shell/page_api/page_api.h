// The page-side API scripts that every page starts with, and the facilities' page scripts.
#pragma once

#include <array>
#include <string_view>

#include "shell/context.h"

namespace shell::page_api {

// The API object first, then its five extensions, which each need the object.
extern const std::string_view kCoreScript;
extern const std::string_view kDialogScript;
extern const std::string_view kGlobalShortcutScript;
extern const std::string_view kOpenerScript;
extern const std::string_view kShellScript;
extern const std::string_view kUpdaterScript;
extern const std::array<std::string_view, 6> kPageApiScripts;

// The list as the application context refers to it.
PageApiScripts page_api_scripts();

// The facilities' page scripts. The link-click rule comes before the process shell's and
// the opener's scripts, which use it.
extern const std::string_view kDialogFacilityScript;
extern const std::string_view kLinkClicksScript;
extern const std::string_view kShellLinksScript;
extern const std::string_view kOpenerLinksScript;

}  // namespace shell::page_api
