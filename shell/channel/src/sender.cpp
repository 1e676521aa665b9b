// The refusal of a call whose sending view is not known.
#include "shell/channel/sender.h"

namespace shell::channel {

base::Error unknown_sender() {
  return base::make_error("the window that sent the call is not known");
}

}  // namespace shell::channel
