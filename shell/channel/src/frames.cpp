// Which documents a frame may show: the program's own pages only inside its own pages.
#include "shell/channel/frames.h"

#include "base/url.h"

namespace shell::channel {

bool may_show_in_frame(std::string_view frame_url, std::string_view top_url) {
  // Anything at the own scheme counts, whatever its host: the engine asks the shell for it.
  // An address that does not parse loads nothing at all.
  auto frame = base::Url::parse(frame_url);
  if (!frame || frame->scheme() != kAssetScheme) return true;
  return is_own_page(top_url);
}

}  // namespace shell::channel
