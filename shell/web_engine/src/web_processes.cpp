// The choice of a new window's web process.
#include "shell/web_engine/web_processes.h"

#include <algorithm>

namespace shell::web_engine {

ProcessChoice choose_web_process(const NewView& view, const std::vector<OpenView>& open) {
  if (view.opener) {
    auto opener = std::find_if(open.begin(), open.end(),
                               [&](const OpenView& o) { return o.label == *view.opener; });
    if (opener != open.end()) return {opener->label, opener->kind};
  }
  if (!view.page_made) return {std::nullopt, ProcessKind::own};
  auto game = std::find_if(open.begin(), open.end(), [](const OpenView& o) {
    return o.kind == ProcessKind::games && o.answers;
  });
  if (game != open.end()) return {game->label, ProcessKind::games};
  return {std::nullopt, ProcessKind::games};
}

}  // namespace shell::web_engine
