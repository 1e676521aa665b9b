'use strict';
// The page API's "updater" member: checking for a new version, downloading and installing it.
(() => {
  const api = window.__VELMORA__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'updater')) {
    return;
  }
  const { invoke, Resource } = api.core;

  class Update extends Resource {
    constructor(metadata) {
      super(metadata.rid);
      this.available = true;
      this.currentVersion = metadata.currentVersion;
      this.version = metadata.version;
      this.date = metadata.date;
      this.body = metadata.body;
      this.rawJson = metadata.rawJson;
    }
    download(onEvent) {
      return invoke('plugin:updater|download', { rid: this.rid, onEvent });
    }
    install() {
      return invoke('plugin:updater|install', { rid: this.rid });
    }
    downloadAndInstall(onEvent) {
      return invoke('plugin:updater|download_and_install', { rid: this.rid, onEvent });
    }
  }

  const updater = Object.freeze({
    check: (options = {}) => invoke('plugin:updater|check', Object.assign({}, options))
      .then((metadata) => (metadata ? new Update(metadata) : null)),
    Update,
  });
  Object.defineProperty(api, 'updater', { value: updater });
})();
