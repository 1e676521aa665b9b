// The page-load hook: page scripts, window titles, client mode and the login callback.
#pragma once

#include "shell/app.h"

namespace client {

void on_page_load(const shell::Webview& webview, const shell::PageLoadEvent& event);

}  // namespace client
