// window.open in the main window's pages makes a child window of the main window.
'use strict';
(function () {
  function readFeatures(features) {
    let width = 800;
    let height = 600;
    if (typeof features === 'string' && features !== '') {
      for (const item of features.split(',')) {
        const parts = item.split('=').map(function (part) { return part.trim(); });
        if (parts[0] === 'width') width = parseInt(parts[1], 10);
        else if (parts[0] === 'height') height = parseInt(parts[1], 10);
      }
    }
    return { width, height };
  }
  // Addresses are taken as the calling page means them: relative to the page.
  function resolve(url) {
    // A missing or empty address is passed on as it is: resolving it would make one up.
    if (url === undefined || url === '') return url;
    try {
      return new URL(String(url), document.baseURI).href;
    } catch (error) {
      return String(url);
    }
  }
  window.open = function (url, name, features) {
    const WebviewWindow = window.__VELMORA__.webviewWindow.WebviewWindow;
    const size = readFeatures(features);
    const label = typeof name === 'string' && name !== '' ? name : 'newwindow';
    return new WebviewWindow(label, {
      url: resolve(url),
      title: 'Velmoravoru',
      width: size.width,
      height: size.height,
      theme: 'dark',
      center: true,
      resizable: false,
      visible: true,
      parent: 'main',
    });
  };
})();
