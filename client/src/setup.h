// The set-up hook: close handling of "main", the shortcuts, the tray, the silent update check.
#pragma once

#include "base/result.h"
#include "shell/app.h"

namespace client {

base::Result<void> setup_app(shell::AppHandle& app);

}  // namespace client
