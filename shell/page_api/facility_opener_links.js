'use strict';
// The opener facility's page script: a primary-button click without Alt or Meta, on a link to
// another origin that opens a new browsing context ("_blank", or Ctrl or Shift held), opens
// the address in the system's default program.
(() => {
  if (typeof window.__velmoraLinkClicks !== 'function') {
    return;
  }
  window.__velmoraLinkClicks((event, link, url) => event.button === 0 && !event.altKey &&
    !event.metaKey && (link.target === '_blank' || event.ctrlKey || event.shiftKey) &&
    url.origin !== window.location.origin, 'plugin:opener|open_url', 'url');
})();
