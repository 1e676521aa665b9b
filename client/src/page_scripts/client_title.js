// The window title of a client-mode page: the page title, rewritten, with the keyboard tip.
'use strict';
(function () {
  const tip = ' - Velmora游戏 | 小提示: 1.F11键进入全屏/Esc键取消全屏. 2.Alt + ← 返回上一页. 3.按Ctrl+R键刷新游戏.';
  // Replaces the first occurrence of `what`, taken literally.
  function replaceFirst(text, what, by) {
    const at = text.indexOf(what);
    return at < 0 ? text : text.slice(0, at) + by + text.slice(at + what.length);
  }
  function setTitle() {
    let title = document.title;
    title = replaceFirst(title, '-', ' - ');
    title = replaceFirst(title, '官网入口', '');
    title = replaceFirst(title, '官网', '');
    title = replaceFirst(title, 'Velmora', '');
    title += tip;
    if (title.startsWith(' - ')) title = title.slice(3);
    window.__VELMORA__.window.getCurrentWindow().setTitle(title);
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setTitle, { once: true });
  } else {
    setTitle();
  }
})();
