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
  const describe = (error) => String(error && error.message ? error.message : error);
  // The native side answers every call with a text, the JSON form {"ok": ..., "value": ...},
  // which reaches this script as the message of the promise's rejection (a text needs no
  // JavaScript context on the native side). Anything else is the engine's own failure.
  const answerOf = (error) => {
    const text = error && error.message;
    try {
      const answer = typeof text === 'string' ? JSON.parse(text) : null;
      if (answer && typeof answer.ok === 'boolean') {
        return text;
      }
    } catch (ignored) {
      // Not an answer of the native side.
    }
    return failure(describe(error));
  };
  // The call's number, read from the front of a call that cannot be read as a whole (too
  // deep, or not JSON), so that such a call is answered too.
  const leadingId = (detail) => {
    const match = /^\s*\{\s*"id"\s*:\s*(-?\d+(?:\.\d+)?)\s*[,}]/.exec(detail);
    return match ? Number(match[1]) : null;
  };

  window.addEventListener('velmora:label-request', () => {
    window.dispatchEvent(new CustomEvent('velmora:label', { detail: isTop ? told : null }));
  });

  window.addEventListener('velmora:invoke', (event) => {
    if (typeof event.detail !== 'string') {
      return;
    }
    let request = null;
    try {
      request = JSON.parse(event.detail);
    } catch (error) {
      request = null;
    }
    if (!request || typeof request.id !== 'number') {
      const id = leadingId(event.detail);
      if (id !== null) {
        reply(id, failure('the call is not valid JSON'));
      }
      return;
    }
    deliver(() => {
      let message;
      try {
        message = JSON.stringify({
          cmd: request.cmd,
          args: request.args,
          origin: self.origin,
          href: location.href,
          top: isTop,
          view: isTop ? told : null,
        });
      } catch (error) {
        // A call nested too deeply for the engine to write out again.
        reply(request.id, failure('the call cannot be sent: ' + describe(error)));
        return;
      }
      if (message.length > kMaxMessage) {
        reply(request.id, failure('the message is larger than ' + kMaxMessage + ' bytes'));
        return;
      }
      let sent;
      try {
        sent = handler.postMessage(message);
      } catch (error) {
        reply(request.id, failure('the call cannot be sent: ' + describe(error)));
        return;
      }
      sent.then(
        () => reply(request.id, failure('no answer')),
        (error) => reply(request.id, answerOf(error)));
    });
  });
}
