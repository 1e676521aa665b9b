// The web engine's sandbox for page content: whether bubblewrap can start it on this machine
// for this user, found out before the engine is asked for it, and the web context set up with it.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "base/result.h"
#include "shell/web_engine/sandbox_binds.h"

namespace shell::gtk {

// The helpers the engine starts its sandbox with, at the paths the engine was built with: it
// runs the web process and its bus proxy under bubblewrap.
struct SandboxHelpers {
  std::string bubblewrap = "/usr/bin/bwrap";
  std::string dbus_proxy = "/usr/bin/xdg-dbus-proxy";
  // A probe that has not ended by then counts as failed.
  std::chrono::milliseconds bound = std::chrono::seconds(10);
};

// Starts bubblewrap once with every namespace the engine's sandbox asks for (user where it
// must, pid, network, IPC, UTS and cgroup, with a /proc and /dev of its own), binding what the
// engine binds of `user`'s, and runs the bus proxy inside it. Ok when that works; otherwise
// why the sandbox cannot start here.
base::Result<void> probe_web_sandbox(
    const SandboxHelpers& helpers = {},
    const web_engine::SandboxUser& user = web_engine::this_users_sandbox());

// Starts the probe on a thread of its own, once per process, so that it runs while the
// program starts its toolkit; enable_web_sandbox waits for its answer.
void start_web_sandbox_probe();

// Turns the sandbox on for `context`, whose data lives in `data_folder`, when the probe passes
// (it runs once per process) and the engine can bind the data folder's media-keys folder;
// otherwise says once on standard error that pages run unsandboxed, since the engine would
// end the program when its sandbox failed to start. Call before the context starts a web
// process. Whether the sandbox is on.
bool enable_web_sandbox(WebKitWebContext* context, const std::string& data_folder);

}  // namespace shell::gtk
