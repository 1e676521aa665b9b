// The set-up hook: close handling of "main", the shortcuts, the tray, the silent update check.
#pragma once

#include "base/result.h"
#include "shell/app.h"

namespace client {

base::Result<void> setup_app(shell::AppHandle& app);

// Called by the page-load hook for every finished load of the main window: the first one
// after the set-up hook starts the silent update check, which waits for it so that its
// connection does not compete with the portal's first page for the main loop.
void on_main_page_finished(const shell::AppHandle& app);

}  // namespace client
