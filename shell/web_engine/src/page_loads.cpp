// Which replies give a window nothing to show.
#include "shell/web_engine/page_loads.h"

namespace shell::web_engine {

bool is_empty_error_reply(unsigned status, std::string_view body) {
  if (status < 400) return false;
  // White space shows nothing, and neither does a NUL byte: the engine hands an empty body back
  // as one.
  for (char c : body)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0') return false;
  return true;
}

}  // namespace shell::web_engine
