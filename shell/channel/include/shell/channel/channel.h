// The page-to-native command channel, apart from the web engine, in one include: the message
// format, the sender, the gate, the reply, frames, window requests and the router.
#pragma once

#include "shell/channel/frames.h"
#include "shell/channel/gate.h"
#include "shell/channel/message.h"
#include "shell/channel/reply.h"
#include "shell/channel/router.h"
#include "shell/channel/sender.h"
#include "shell/channel/window_host.h"
#include "shell/channel/window_request.h"
