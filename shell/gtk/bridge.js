'use strict';
// The bridge between a page and the native side. It runs in a script world of its own in
// every frame, where the page cannot reach it: it forwards each call of the page API with
// the sending document's own origin (self.origin, which a sandboxed or srcdoc frame cannot
// borrow from its parent), its address and whether it is the top frame, and hands the
// native side's answer back to the page as JSON text.

// `bakedLabel`: the label of the web view that this script was made for.
function installVelmoraBridge(bakedLabel) {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velmora;
  if (!handler) {
    return;
  }
  const kMaxMessage = 4 * 1024 * 1024;
  // The label the shell told this document itself; views made for window.open share this
  // script with their opener, so the baked label alone could be another view's.
  let toldLabel = null;
  globalThis.velmoraBridgeTell = (label) => {
    toldLabel = label;
  };
  const label = () => (toldLabel !== null ? toldLabel : bakedLabel);
  const isTop = () => window === window.top;

  const reply = (id, text) => {
    window.dispatchEvent(new CustomEvent('velmora:reply', { detail: JSON.stringify([id, text]) }));
  };
  const failure = (message) => JSON.stringify({ ok: false, value: message });

  window.addEventListener('velmora:label-request', () => {
    window.dispatchEvent(new CustomEvent('velmora:label', { detail: label() }));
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
    const message = JSON.stringify({
      cmd: request.cmd,
      args: request.args,
      origin: self.origin,
      href: location.href,
      top: isTop(),
      view: label(),
    });
    if (message.length > kMaxMessage) {
      reply(request.id, failure('the message is larger than ' + kMaxMessage + ' bytes'));
      return;
    }
    handler.postMessage(message).then(
      (text) => reply(request.id, typeof text === 'string' ? text : failure('no answer')),
      (error) => reply(request.id, failure(String(error && error.message ? error.message : error))));
  });
}
