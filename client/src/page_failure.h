// What a window shows, in the program's language, when its page cannot be shown or does not
// answer: the portal's window speaks of the game hall, a game's window of the game, and a
// pop-up of its page.
#pragma once

#include "shell/builder.h"

namespace client {

inline shell::PageFailureTexts page_failure_texts() {
  shell::PageFailureTexts texts;
  texts.configured = {"无法显示游戏大厅",
                      "无法连接到游戏服务器，请检查网络连接后重新加载。",
                      "游戏服务器没有响应，请稍后重新加载。",
                      "游戏服务器暂时无法打开游戏大厅，请稍后重新加载。",
                      "游戏大厅已停止运行。",
                      "游戏大厅没有响应。"};
  texts.page_window = {"无法显示游戏页面",
                       "无法连接到游戏服务器，请检查网络连接后重新加载。",
                       "游戏服务器没有响应，请稍后重新加载。",
                       "游戏服务器暂时无法打开这个游戏，请稍后重新加载。",
                       "游戏已停止运行。",
                       "游戏没有响应。"};
  texts.popup = {"无法显示页面",
                 "无法连接到服务器，请检查网络连接后重新加载。",
                 "服务器没有响应，请稍后重新加载。",
                 "服务器暂时无法打开这个页面，请稍后重新加载。",
                 "页面已停止运行。",
                 "页面没有响应。"};
  texts.reload = "重新加载";
  texts.wait = "等待";
  return texts;
}

}  // namespace client
