'use strict';
// The shared rule of the link-click scripts of the process-shell and opener facilities:
// which click on which link the system should open instead of the page.
(() => {
  const kOpenable = ['http:', 'https:', 'mailto:', 'tel:'];

  // The link a click landed on, or null.
  function clickedLink(event) {
    let node = event.target;
    while (node && !(node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement)) {
      node = node.parentNode;
    }
    return node && node.href ? node : null;
  }

  // Installs one facility's listener: `wants(event, link, url)` decides, and `command`
  // opens the address. A click that the page has cancelled already is left alone.
  window.__velmoraLinkClicks = function install(wants, command, key) {
    const api = window.__VELMORA__;
    if (!api) {
      return;
    }
    const { invoke } = api.core;
    window.addEventListener('click', (event) => {
      if (event.defaultPrevented) {
        return;
      }
      const link = clickedLink(event);
      if (!link) {
        return;
      }
      let url;
      try {
        url = new URL(link.href);
      } catch (error) {
        return;
      }
      if (!kOpenable.includes(url.protocol) || !wants(event, link, url)) {
        return;
      }
      event.preventDefault();
      invoke(command, { [key]: link.href }).catch(() => {});
    });
  };
})();
