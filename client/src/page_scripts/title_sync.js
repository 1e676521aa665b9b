// The window title follows the page title.
'use strict';
(function () {
  function setTitle() {
    window.__VELMORA__.window.getCurrentWindow().setTitle(document.title);
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setTitle, { once: true });
  } else {
    setTitle();
  }
})();
