// No context menu anywhere in the top-level document, and no text selection.
'use strict';
(function () {
  window.addEventListener('contextmenu', function (event) {
    event.preventDefault();
  });
  function noSelection() {
    const style = document.body.style;
    style.userSelect = 'none';
    // WebKit reads only its prefixed property.
    style.webkitUserSelect = 'none';
    style.msUserSelect = 'none';
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', noSelection, { once: true });
  } else {
    noSelection();
  }
})();
