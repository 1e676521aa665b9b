'use strict';
// The page-side API object: commands to the native side, the current window, web-view
// windows, and the smaller members that forward their operations as commands.
(() => {
  if (Object.prototype.hasOwnProperty.call(window, '__VELMORA__')) {
    return;
  }
  // Taken before any page script runs, so that a page that replaces them later changes
  // nothing here.
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const addListener = EventTarget.prototype.addEventListener;
  const removeListener = EventTarget.prototype.removeEventListener;
  const PageEvent = CustomEvent;
  const define = Object.defineProperty;
  const freeze = Object.freeze;

  const pending = new Map();
  let nextId = 1;
  let mock = null;

  // The bridge answers each call with the text "<id>\n<reply>", the reply in JSON
  // {"ok": boolean, "value": any}. Replies are data, never evaluated.
  addListener.call(window, 'velmora:reply', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') {
      return;
    }
    const end = detail.indexOf('\n');
    const id = Number(detail.slice(0, end));
    const entry = end > 0 ? pending.get(id) : undefined;
    if (!entry) {
      return;
    }
    pending.delete(id);
    let reply;
    try {
      reply = parse(detail.slice(end + 1));
    } catch (error) {
      reply = null;
    }
    if (reply && reply.ok === true) {
      entry.resolve(reply.value);
    } else {
      entry.reject(reply ? reply.value : 'the native side sent no answer');
    }
  });

  function invoke(cmd, args = {}) {
    if (typeof cmd !== 'string' || cmd === '') {
      return Promise.reject(new TypeError('invoke expects a command name'));
    }
    if (mock) {
      return Promise.resolve().then(() => mock(cmd, args));
    }
    return new Promise((resolve, reject) => {
      const id = nextId++;
      // A call is "<id>\n<arguments>\n<command>": the arguments' JSON holds no line break, and
      // the command, last, may hold anything.
      let written;
      try {
        written = stringify(args);
      } catch (error) {
        reject(error);
        return;
      }
      pending.set(id, { resolve, reject });
      const detail = id + '\n' + (written === undefined ? '{}' : written) + '\n' + cmd;
      dispatch.call(window, new PageEvent('velmora:invoke', { detail }));
    });
  }

  // The label of the window that shows this document, as the bridge was told it; null
  // when it was not told, and then window commands act on the caller's own window.
  function ownLabel() {
    let label = null;
    const take = (event) => {
      if (typeof event.detail === 'string') {
        label = event.detail;
      }
    };
    addListener.call(window, 'velmora:label', take);
    dispatch.call(window, new PageEvent('velmora:label-request'));
    removeListener.call(window, 'velmora:label', take);
    return label;
  }

  // Local events of a window object ("velmora://created", "velmora://error").
  class Emitter {
    constructor() {
      define(this, '_handlers', { value: new Map() });
    }
    listen(event, handler) {
      if (!this._handlers.has(event)) {
        this._handlers.set(event, new Set());
      }
      const entry = { handler };
      this._handlers.get(event).add(entry);
      return Promise.resolve(() => this._handlers.get(event).delete(entry));
    }
    once(event, handler) {
      let stop = null;
      const wrapped = (payload) => {
        if (stop) {
          stop();
        }
        handler(payload);
      };
      return this.listen(event, wrapped).then((unlisten) => {
        stop = unlisten;
        return unlisten;
      });
    }
    _emit(event, payload) {
      const handlers = this._handlers.get(event);
      if (!handlers) {
        return;
      }
      for (const entry of [...handlers]) {
        try {
          entry.handler({ event, payload });
        } catch (error) {
          setTimeout(() => {
            throw error;
          });
        }
      }
    }
  }

  const windowCommand = (name) => function command(args = {}) {
    return invoke('plugin:window|' + name, Object.assign({ label: this.label }, args));
  };

  class Window extends Emitter {
    constructor(label) {
      super();
      define(this, 'label', { value: label, enumerable: true });
    }
    setTitle(title) {
      return invoke('plugin:window|set_title', { label: this.label, value: String(title) });
    }
    setTheme(theme) {
      return invoke('plugin:window|set_theme', { label: this.label, value: theme });
    }
  }
  for (const name of ['unminimize', 'set_focus', 'title', 'theme', 'scale_factor',
    'inner_size', 'outer_size', 'inner_position', 'outer_position', 'is_fullscreen',
    'is_maximized', 'is_minimized', 'is_visible', 'is_focused', 'is_resizable',
    'is_maximizable', 'is_minimizable', 'is_closable', 'is_decorated', 'is_always_on_top',
    'is_enabled', 'current_monitor', 'primary_monitor', 'available_monitors']) {
    const method = name.replace(/_([a-z])/g, (match, letter) => letter.toUpperCase());
    define(Window.prototype, method, { value: windowCommand(name), writable: true });
  }

  function getCurrentWindow() {
    return new Window(ownLabel());
  }
  function getAllWindows() {
    return invoke('plugin:window|get_all_windows').then((labels) =>
      labels.map((label) => new Window(label)));
  }

  // Windows found by label stand for a window that exists already: made with this key,
  // which no page can name, the object creates nothing.
  const existing = Symbol('existing window');

  class WebviewWindow extends Window {
    constructor(label, options = {}) {
      super(label);
      if (options && options[existing] === true) {
        return;
      }
      // An option without a value is left out, so that the shell takes its default for it:
      // null, and a number that JSON cannot carry (not-a-number, which it would send as null).
      const sent = {};
      for (const [key, value] of Object.entries(Object.assign({}, options))) {
        if (value === null || (typeof value === 'number' && !Number.isFinite(value))) continue;
        sent[key] = value;
      }
      if (sent.parent && typeof sent.parent === 'object' && 'label' in sent.parent) {
        sent.parent = sent.parent.label;
      }
      invoke('plugin:webview|create_webview_window', { label, options: sent }).then(
        () => this._emit('velmora://created'),
        (error) => this._emit('velmora://error', error));
    }
    static getByLabel(label) {
      return invoke('plugin:window|get_all_windows').then((labels) =>
        (Array.isArray(labels) && labels.includes(label)
          ? new WebviewWindow(label, { [existing]: true })
          : null));
    }
    static getAll() {
      return invoke('plugin:window|get_all_windows').then((labels) =>
        labels.map((label) => new WebviewWindow(label, { [existing]: true })));
    }
    static getCurrent() {
      return new WebviewWindow(ownLabel(), { [existing]: true });
    }
  }

  class Webview extends Emitter {
    constructor(label) {
      super();
      define(this, 'label', { value: label, enumerable: true });
    }
  }

  class Size {
    constructor(type, width, height) {
      this.type = type;
      this.width = width;
      this.height = height;
    }
  }
  class Position {
    constructor(type, x, y) {
      this.type = type;
      this.x = x;
      this.y = y;
    }
  }
  class LogicalSize extends Size {
    constructor(width, height) {
      super('Logical', width, height);
    }
    toPhysical(scale) {
      return new PhysicalSize(this.width * scale, this.height * scale);
    }
  }
  class PhysicalSize extends Size {
    constructor(width, height) {
      super('Physical', width, height);
    }
    toLogical(scale) {
      return new LogicalSize(this.width / scale, this.height / scale);
    }
  }
  class LogicalPosition extends Position {
    constructor(x, y) {
      super('Logical', x, y);
    }
  }
  class PhysicalPosition extends Position {
    constructor(x, y) {
      super('Physical', x, y);
    }
  }

  // A resource the native side holds for the page, known by its id.
  class Resource {
    constructor(rid) {
      define(this, 'rid', { value: rid, enumerable: true });
    }
    close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }
  class Image extends Resource {
    static new(rgba, width, height) {
      return invoke('plugin:image|new', { rgba: Array.from(rgba), width, height })
        .then((rid) => new Image(rid));
    }
    static fromBytes(bytes) {
      return invoke('plugin:image|from_bytes', { bytes: Array.from(bytes) })
        .then((rid) => new Image(rid));
    }
    static fromPath(path) {
      return invoke('plugin:image|from_path', { path }).then((rid) => new Image(rid));
    }
    rgba() {
      return invoke('plugin:image|rgba', { rid: this.rid });
    }
    size() {
      return invoke('plugin:image|size', { rid: this.rid });
    }
  }
  class Menu extends Resource {
    static new(options = {}) {
      return invoke('plugin:menu|new', { kind: 'Menu', options })
        .then((rid) => new Menu(rid));
    }
    append(items) {
      return invoke('plugin:menu|append', { rid: this.rid, kind: 'Menu', items });
    }
    popup(at, window) {
      return invoke('plugin:menu|popup', { rid: this.rid, kind: 'Menu', at, window });
    }
  }
  class MenuItem extends Resource {
    static new(options = {}) {
      return invoke('plugin:menu|new', { kind: 'MenuItem', options })
        .then((rid) => new MenuItem(rid));
    }
  }
  class TrayIcon extends Resource {
    static new(options = {}) {
      return invoke('plugin:tray|new', { options }).then((rid) => new TrayIcon(rid));
    }
    static getById(id) {
      return invoke('plugin:tray|get_by_id', { id }).then((rid) =>
        (rid === null ? null : new TrayIcon(rid)));
    }
    setTooltip(tooltip) {
      return invoke('plugin:tray|set_tooltip', { rid: this.rid, tooltip });
    }
    setVisible(visible) {
      return invoke('plugin:tray|set_visible', { rid: this.rid, visible });
    }
  }

  const pathCommand = (name) => (...paths) => invoke('plugin:path|' + name, { paths });

  const members = {
    app: freeze({
      getName: () => invoke('plugin:app|name'),
      getVersion: () => invoke('plugin:app|version'),
      getIdentifier: () => invoke('plugin:app|identifier'),
      getFrameworkVersion: () => invoke('plugin:app|framework_version'),
    }),
    core: freeze({ invoke, Resource }),
    dpi: freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition }),
    event: freeze({
      listen: (event, handler) => invoke('plugin:event|listen', { event }).then(() => handler),
      once: (event, handler) => invoke('plugin:event|listen', { event }).then(() => handler),
      emit: (event, payload) => invoke('plugin:event|emit', { event, payload }),
      emitTo: (target, event, payload) =>
        invoke('plugin:event|emit_to', { target, event, payload }),
    }),
    image: freeze({ Image }),
    menu: freeze({ Menu, MenuItem }),
    // A test may answer commands in the page itself instead of the native side.
    mocks: freeze({
      mockIPC: (handler) => {
        mock = handler;
      },
      clearMocks: () => {
        mock = null;
      },
    }),
    path: freeze({
      join: pathCommand('join'),
      resolve: pathCommand('resolve'),
      normalize: (path) => invoke('plugin:path|normalize', { path }),
      dirname: (path) => invoke('plugin:path|dirname', { path }),
      basename: (path, ext) => invoke('plugin:path|basename', { path, ext }),
      extname: (path) => invoke('plugin:path|extname', { path }),
      isAbsolute: (path) => invoke('plugin:path|is_absolute', { path }),
    }),
    tray: freeze({ TrayIcon }),
    webview: freeze({ Webview, getCurrentWebview: () => new Webview(ownLabel()) }),
    webviewWindow: freeze({
      WebviewWindow,
      getCurrentWebviewWindow: () => WebviewWindow.getCurrent(),
      getAllWebviewWindows: () => WebviewWindow.getAll(),
    }),
    window: freeze({ Window, getCurrentWindow, getAllWindows }),
  };

  const api = {};
  for (const name of Object.keys(members)) {
    define(api, name, { value: members[name], enumerable: true });
  }
  define(window, '__VELMORA__', { value: api });
})();
