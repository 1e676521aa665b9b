'use strict';
// The page API's "shell" member: child processes by configured name, and opening addresses.
(() => {
  const api = window.__VELMORA__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'shell')) {
    return;
  }
  const { invoke } = api.core;

  class EventEmitter {
    constructor() {
      Object.defineProperty(this, '_listeners', { value: new Map() });
    }
    on(event, listener) {
      if (!this._listeners.has(event)) {
        this._listeners.set(event, []);
      }
      this._listeners.get(event).push(listener);
      return this;
    }
    addListener(event, listener) {
      return this.on(event, listener);
    }
    once(event, listener) {
      const wrapped = (...args) => {
        this.off(event, wrapped);
        listener(...args);
      };
      return this.on(event, wrapped);
    }
    off(event, listener) {
      const listeners = this._listeners.get(event);
      if (listeners) {
        this._listeners.set(event, listeners.filter((l) => l !== listener));
      }
      return this;
    }
    removeListener(event, listener) {
      return this.off(event, listener);
    }
    removeAllListeners(event) {
      if (event === undefined) {
        this._listeners.clear();
      } else {
        this._listeners.delete(event);
      }
      return this;
    }
    emit(event, ...args) {
      const listeners = this._listeners.get(event) || [];
      for (const listener of [...listeners]) {
        listener(...args);
      }
      return listeners.length > 0;
    }
    listenerCount(event) {
      return (this._listeners.get(event) || []).length;
    }
  }

  class Child {
    constructor(pid) {
      this.pid = pid;
    }
    write(data) {
      return invoke('plugin:shell|stdin_write', { pid: this.pid, buffer: typeof data === 'string' ? data : Array.from(data) });
    }
    kill() {
      return invoke('plugin:shell|kill', { cmd: 'killChild', pid: this.pid });
    }
  }

  class Command extends EventEmitter {
    constructor(program, args = [], options = {}) {
      super();
      this.program = program;
      this.args = typeof args === 'string' ? [args] : args;
      this.options = options;
      this.stdout = new EventEmitter();
      this.stderr = new EventEmitter();
    }
    static create(program, args, options) {
      return new Command(program, args, options);
    }
    static sidecar(program, args, options = {}) {
      return new Command(program, args, Object.assign({}, options, { sidecar: true }));
    }
    spawn() {
      return invoke('plugin:shell|spawn', { program: this.program, args: this.args, options: this.options })
        .then((pid) => new Child(pid));
    }
    execute() {
      return invoke('plugin:shell|execute', { program: this.program, args: this.args, options: this.options });
    }
  }

  const shell = Object.freeze({
    Command,
    Child,
    EventEmitter,
    open: (path, openWith) => invoke('plugin:shell|open', openWith === undefined ? { path } : { path, with: openWith }),
  });
  Object.defineProperty(api, 'shell', { value: shell });
})();
