'use strict';
// The bridge between a page and the native side. It runs in a script world of its own in
// every frame, where the page cannot reach it: it forwards each call of the page API with
// what the page cannot forge: the page (web view) the frame belongs to, as the engine's
// web-process extension put it into this world, whether the frame is the top one, the
// document's own origin (self.origin, which a sandboxed or srcdoc frame cannot borrow from its
// parent) and its address. The native side's answer goes back to the page as text.
//
// A call from the page is the text "<id>\n<arguments as JSON>\n<command>"; its answer is
// "<id>\n<answer as JSON>". The message to the native side is the text "<page>\n<top>\n
// <origin>\n<address>\n" followed by the call without its id: no part but the last two can
// hold a line break (addresses never do), and the bridge reads nothing of the page's text but
// its id.

// The shell tells each top document which view it is in (velmoraBridgeTell), for the page
// API's current window; a frame inside is not told and names no view. Calls of a top document
// wait for that word, so that a page that has had an answer knows its window.
function installVelmoraBridge() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velmora;
  if (!handler) {
    return;
  }
  const kMaxMessage = 4 * 1024 * 1024;
  const kWaitForLabel = 5000;
  const isTop = window === window.top;
  const page = typeof globalThis.velmoraPageId === 'number' ? globalThis.velmoraPageId : '';
  const head = page + '\n' + (isTop ? '1' : '0') + '\n' + self.origin + '\n';
  // The word may have come before this script ran in the new document.
  let told = typeof globalThis.velmoraBridgeTold === 'string' ? globalThis.velmoraBridgeTold : null;
  let waiting = isTop && told === null ? [] : null;
  const flush = () => {
    const queued = waiting;
    waiting = null;
    if (queued) {
      for (const send of queued) {
        send();
      }
    }
  };
  globalThis.velmoraBridgeTell = (label) => {
    told = label;
    flush();
  };
  // Should the word never come, the calls go all the same.
  if (waiting) {
    setTimeout(flush, kWaitForLabel);
  }

  const reply = (id, text) => {
    window.dispatchEvent(new CustomEvent('velmora:reply', { detail: id + '\n' + text }));
  };
  const failure = (message) => JSON.stringify({ ok: false, value: message });
  const describe = (error) => String(error && error.message ? error.message : error);
  // The native side answers every call with a text, {"ok": ..., "value": ...}, which reaches
  // this script as the message of the promise's rejection (a text needs no JavaScript context
  // on the native side). Anything else is the engine's own failure.
  const answerOf = (error) => {
    const text = error && error.message;
    return typeof text === 'string' && text.startsWith('{"ok":') ? text : failure(describe(error));
  };

  window.addEventListener('velmora:label-request', () => {
    window.dispatchEvent(new CustomEvent('velmora:label', { detail: isTop ? told : null }));
  });

  window.addEventListener('velmora:invoke', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') {
      return;
    }
    const end = detail.indexOf('\n');
    const id = end > 0 ? Number(detail.slice(0, end)) : NaN;
    // A call without its number cannot be answered.
    if (!Number.isSafeInteger(id)) {
      return;
    }
    const send = () => {
      const message = head + location.href + '\n' + detail.slice(end + 1);
      if (message.length > kMaxMessage) {
        reply(id, failure('the message is larger than ' + kMaxMessage + ' bytes'));
        return;
      }
      let sent;
      try {
        sent = handler.postMessage(message);
      } catch (error) {
        reply(id, failure('the call cannot be sent: ' + describe(error)));
        return;
      }
      sent.then(
        () => reply(id, failure('no answer')),
        (error) => reply(id, answerOf(error)));
    };
    if (waiting) {
      waiting.push(send);
    } else {
      send();
    }
  });
}
