// Which web process the pages of a new window run in. A process of its own costs a window
// some 30 MiB and a sandbox of six processes, a view in a process that exists a few MiB; but
// a page that spins its process's CPU freezes every view in that process, and its crash ends
// them all. So the portal keeps a process that no game can take, the windows that a page
// opens as its children share their opener's, and the games (windows that a page asks for
// with no opener, such as a marked link's) share one process of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell::web_engine {

// The process a view runs in: its own, or its opener's (`own`), or the games' (`games`).
enum class ProcessKind { own, games };

struct NewView {
  // The window whose process the view was asked to share.
  std::optional<std::string> opener;
  // Asked for by a page rather than made from the configuration.
  bool page_made = false;
};

struct OpenView {
  std::string label;
  ProcessKind kind = ProcessKind::own;
  // Whether its web process answers as far as is known.
  bool answers = true;
};

struct ProcessChoice {
  // The open window whose web process the view shares; none for a new process.
  std::optional<std::string> share_with;
  ProcessKind kind = ProcessKind::own;
};

// An opener that is open gives the view its process. A game joins a game whose process
// answers, the first in `open`: a new game in a process that is known to hang would be dead
// from its start, so it starts the games a new process instead.
ProcessChoice choose_web_process(const NewView& view, const std::vector<OpenView>& open);

}  // namespace shell::web_engine
