// Links marked for the client open a window of their own, or bring that window forward.
'use strict';

// The window label of an address: its base64 form (of the UTF-8 bytes) without the
// characters other than letters and digits.
function urlToId(url) {
  const bytes = new TextEncoder().encode(String(url));
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/[^A-Za-z0-9]/g, '');
}

function onReady(callback) {
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', callback, { once: true });
  } else {
    callback();
  }
}

function handleVelmoraLink() {
  const WebviewWindow = window.__VELMORA__.webviewWindow.WebviewWindow;
  const links = document.querySelectorAll('a[data-open="velmora_app"]');
  for (const link of links) {
    link.addEventListener('click', async function (event) {
      event.preventDefault();
      const title = link.getAttribute('data-title');
      const width = link.hasAttribute('data-width') ? parseInt(link.getAttribute('data-width')) : 1250;
      const height = link.hasAttribute('data-height') ? parseInt(link.getAttribute('data-height')) : 820;
      const url = link.href || '';
      const label = urlToId(url);
      const existing = await WebviewWindow.getByLabel(label);
      if (existing) {
        await existing.unminimize();
        await existing.setFocus();
        return;
      }
      new WebviewWindow(label, { url, title, width, height, theme: 'dark', center: true });
    });
  }
}

onReady(handleVelmoraLink);
