// Work handed to the main loop: the GTK backend and the shell's GIO code post closures there.
#pragma once

#include <glib.h>

#include <utility>

namespace shell::glib {

// Runs `task` once on the thread of the default main context, after what is already queued at
// the default priority. It is always queued, also from that thread itself, so it never runs
// before this returns; a task that the loop drops unrun is destroyed all the same.
template <typename Task>
void post_to_main_loop(Task task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace shell::glib
