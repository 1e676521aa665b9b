// A recording stand-in for the page-side API object, put into each test page before its own scripts.
'use strict';
(() => {
  const calls = [];
  const instances = [];
  // Labels of the windows that exist: a construction adds its label, as the shell would.
  const windows = new Set();

  // A deep copy, so that what a caller changes later does not rewrite the record.
  function copy(value) {
    if (Array.isArray(value)) return value.map(copy);
    if (value && typeof value === 'object') {
      const out = {};
      for (const key of Object.keys(value)) out[key] = copy(value[key]);
      return out;
    }
    return value;
  }
  function record(...entry) {
    calls.push(copy(entry));
  }

  const existing = Symbol('existing window');

  class WebviewWindow {
    constructor(label, options) {
      this.label = label;
      if (options && options[existing] === true) return;
      record('construct', label, options);
      instances.push(this);
      windows.add(label);
    }
    static getByLabel(label) {
      record('getByLabel', label);
      return Promise.resolve(windows.has(label) ? new WebviewWindow(label, { [existing]: true }) : null);
    }
    unminimize() {
      record('unminimize', this.label);
      return Promise.resolve();
    }
    setFocus() {
      record('setFocus', this.label);
      return Promise.resolve();
    }
  }

  const current = {
    setTitle(title) {
      record('setTitle', title);
      return Promise.resolve();
    },
  };

  window.__VELMORA__ = {
    window: { getCurrentWindow: () => current },
    webviewWindow: { WebviewWindow },
  };

  // JSON in which values that JSON has no form for stay visible: NaN, infinities, undefined.
  function dump() {
    return JSON.stringify(calls, (key, value) => {
      if (value === undefined) return '<undefined>';
      if (typeof value === 'number' && !Number.isFinite(value)) return '<' + String(value) + '>';
      return value;
    });
  }

  window.__recorder = { calls, instances, windows, dump };
})();
