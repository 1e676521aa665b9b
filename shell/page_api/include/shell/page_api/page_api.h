// The page-side API scripts that every page starts with, and the facilities' page scripts.
#pragma once

#include <array>
#include <string_view>

#include "shell/context.h"
#include "velmora_page_api_texts.h"

namespace shell::page_api {

// The API object first, then its five extensions, which each need the object.
inline const std::string_view& kCoreScript = texts::kCore;
inline const std::string_view& kDialogScript = texts::kDialog;
inline const std::string_view& kGlobalShortcutScript = texts::kGlobalShortcut;
inline const std::string_view& kOpenerScript = texts::kOpener;
inline const std::string_view& kShellScript = texts::kShell;
inline const std::string_view& kUpdaterScript = texts::kUpdater;
extern const std::array<std::string_view, 6> kPageApiScripts;

// The list as the application context refers to it.
PageApiScripts page_api_scripts();

// The facilities' page scripts. The link-click rule comes before the process shell's and
// the opener's scripts, which use it.
inline const std::string_view& kDialogFacilityScript = texts::kFacilityDialog;
inline const std::string_view& kLinkClicksScript = texts::kLinkClicks;
inline const std::string_view& kShellLinksScript = texts::kFacilityShellLinks;
inline const std::string_view& kOpenerLinksScript = texts::kFacilityOpenerLinks;

}  // namespace shell::page_api
