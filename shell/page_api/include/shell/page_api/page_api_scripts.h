// The page API scripts as the application context refers to them.
#pragma once

#include "shell/context.h"

namespace shell {

// The six scripts in their order: the API object first, then its five extensions.
PageApiScripts page_api_scripts();

}  // namespace shell
