// Hides the portal's top frame, as an inline frame or as the first row of a frameset.
'use strict';
(function () {
  function hide() {
    const inline = document.querySelector('iframe[name="topFrame"]');
    if (inline) inline.style.display = 'none';
    const named = document.getElementsByName('topFrame')[0];
    if (named && named.tagName.toLowerCase() === 'frame') {
      const parent = named.parentElement;
      if (parent && parent.tagName.toLowerCase() === 'frameset') parent.rows = '0,*';
    }
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', hide, { once: true });
  } else {
    hide();
  }
})();
