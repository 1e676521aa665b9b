'use strict';
// The bridge between a page and the native side. It runs in a script world of its own in
// every frame, where the page cannot reach it: it forwards each call of the page API with
// the sending document's own origin (self.origin, which a sandboxed or srcdoc frame cannot
// borrow from its parent), its address and whether it is the top frame, and hands the
// native side's answer back to the page as JSON text.

// The shell tells each top document which view it is in (velmoraBridgeTell), as views that
// the engine makes for window.open share this script with their opener. Calls of a top
// document wait for that word; a frame inside never gets it and names no view.
function installVelmoraBridge() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velmora;
  if (!handler) {
    return;
  }
  const kMaxMessage = 4 * 1024 * 1024;
  const kWaitForLabel = 5000;
  const isTop = window === window.top;
  let told = null;
  let waited = false;
  const queue = [];
  const flush = () => {
    for (const send of queue.splice(0)) {
      send();
    }
  };
  globalThis.velmoraBridgeTell = (label) => {
    told = label;
    flush();
  };
  // The word may have come before this script ran in the new document.
  if (typeof globalThis.velmoraBridgeTold === 'string') {
    told = globalThis.velmoraBridgeTold;
  }
  // Should the word never come, the calls go without a view, and only a view that shares
  // nothing takes them.
  setTimeout(() => {
    waited = true;
    flush();
  }, kWaitForLabel);
  const deliver = (send) => {
    if (!isTop || told !== null || waited) {
      send();
    } else {
      queue.push(send);
    }
  };

  const reply = (id, text) => {
    window.dispatchEvent(new CustomEvent('velmora:reply', { detail: JSON.stringify([id, text]) }));
  };
  const failure = (message) => JSON.stringify({ ok: false, value: message });

  window.addEventListener('velmora:label-request', () => {
    window.dispatchEvent(new CustomEvent('velmora:label', { detail: isTop ? told : null }));
  });

  window.addEventListener('velmora:invoke', (event) => {
    if (typeof event.detail !== 'string') {
      return;
    }
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    if (!request || typeof request.id !== 'number') {
      return;
    }
    deliver(() => {
      const message = JSON.stringify({
        cmd: request.cmd,
        args: request.args,
        origin: self.origin,
        href: location.href,
        top: isTop,
        view: isTop ? told : null,
      });
      if (message.length > kMaxMessage) {
        reply(request.id, failure('the message is larger than ' + kMaxMessage + ' bytes'));
        return;
      }
      handler.postMessage(message).then(
        (text) => reply(request.id, typeof text === 'string' ? text : failure('no answer')),
        (error) => reply(request.id, failure(String(error && error.message ? error.message : error))));
    });
  });
}
