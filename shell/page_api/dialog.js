'use strict';
// The page API's "dialog" member: native message, question and file dialogs.
(() => {
  const api = window.__VELMORA__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'dialog')) {
    return;
  }
  const { invoke } = api.core;
  // The second argument is the options object, or the dialog's title as a text.
  const options = (value) => (typeof value === 'string' ? { title: value } : Object.assign({}, value));
  const dialog = Object.freeze({
    ask: (message, opts) => invoke('plugin:dialog|ask', Object.assign(options(opts), { message: String(message) })),
    confirm: (message, opts) => invoke('plugin:dialog|confirm', Object.assign(options(opts), { message: String(message) })),
    message: (message, opts) => invoke('plugin:dialog|message', Object.assign(options(opts), { message: String(message) })),
    open: (opts = {}) => invoke('plugin:dialog|open', { options: opts }),
    save: (opts = {}) => invoke('plugin:dialog|save', { options: opts }),
  });
  Object.defineProperty(api, 'dialog', { value: dialog });
})();
