// What a window shows, in the program's language, when its page cannot be shown.
#pragma once

#include "shell/builder.h"

namespace client {

inline shell::PageFailureTexts page_failure_texts() {
  return {"无法显示游戏页面", "无法连接到游戏服务器，请检查网络连接后重新加载。",
          "游戏已停止运行。", "重新加载"};
}

}  // namespace client
