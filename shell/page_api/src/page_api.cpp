// The page API scripts as one ordered list in constant data.
#include "shell/page_api/page_api.h"

#include "shell/page_api/page_api_scripts.h"

namespace shell::page_api {

const std::array<std::string_view, 6> kPageApiScripts = {
    kCoreScript, kDialogScript, kGlobalShortcutScript, kOpenerScript, kShellScript, kUpdaterScript};

PageApiScripts page_api_scripts() { return PageApiScripts(kPageApiScripts); }

}  // namespace shell::page_api

namespace shell {

PageApiScripts page_api_scripts() { return page_api::page_api_scripts(); }

}  // namespace shell
