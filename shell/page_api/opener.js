'use strict';
// The page API's "opener" member: addresses and files in the system's default programs.
(() => {
  const api = window.__VELMORA__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'opener')) {
    return;
  }
  const { invoke } = api.core;
  const opener = Object.freeze({
    openUrl: (url, openWith) => invoke('plugin:opener|open_url', openWith === undefined ? { url } : { url, with: openWith }),
    openPath: (path, openWith) => invoke('plugin:opener|open_path', openWith === undefined ? { path } : { path, with: openWith }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path }),
  });
  Object.defineProperty(api, 'opener', { value: opener });
})();
