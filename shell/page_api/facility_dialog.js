'use strict';
// The dialog facility's page script: window.alert shows the native message dialog.
// window.confirm stays the engine's own, which the shell answers with a native dialog too:
// a page reads its answer at once, which an asynchronous command could not give.
(() => {
  const api = window.__VELMORA__;
  if (!api) {
    return;
  }
  const { invoke } = api.core;
  const alert = function alert(message) {
    invoke('plugin:dialog|message', { message: message === undefined ? '' : String(message) })
      .catch(() => {});
  };
  Object.defineProperty(window, 'alert', { value: alert, writable: true, configurable: true });
})();
