'use strict';
// The page API's "globalShortcut" member: system-wide shortcuts by their accelerator texts.
(() => {
  const api = window.__VELMORA__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'globalShortcut')) {
    return;
  }
  const { invoke } = api.core;
  const list = (shortcuts) => (Array.isArray(shortcuts) ? shortcuts : [shortcuts]);
  const globalShortcut = Object.freeze({
    register: (shortcuts) => invoke('plugin:global-shortcut|register', { shortcuts: list(shortcuts) }),
    unregister: (shortcuts) => invoke('plugin:global-shortcut|unregister', { shortcuts: list(shortcuts) }),
    unregisterAll: () => invoke('plugin:global-shortcut|unregister_all'),
    isRegistered: (shortcut) => invoke('plugin:global-shortcut|is_registered', { shortcut }),
  });
  Object.defineProperty(api, 'globalShortcut', { value: globalShortcut });
})();
