'use strict';
// The process-shell facility's page script: a link that opens a new browsing context
// ("_blank") to a web, mail or phone address opens in the system's default program.
(() => {
  if (typeof window.__velmoraLinkClicks !== 'function') {
    return;
  }
  window.__velmoraLinkClicks((event, link) => link.target === '_blank', 'plugin:shell|open', 'path');
})();
