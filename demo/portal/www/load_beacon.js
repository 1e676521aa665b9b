'use strict';
// Asks the portal for a tiny file once the page has finished loading, so that tools outside
// the browser can tell from the server's log when the first load was done.
window.addEventListener('load', () => {
  fetch('/loaded.txt?at=' + Date.now(), { cache: 'no-store' }).catch(() => {});
});
