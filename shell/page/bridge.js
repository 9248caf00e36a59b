// The page side of the command bridge. Added at document start to every frame,
// before any script of the page runs. It keeps what it needs in this closure,
// so a page that later replaces fetch or JSON does not change how commands go.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__mirodel_bridge')) return;

  const key = '@BRIDGE_KEY@';
  const endpoint = '@BRIDGE_SCHEME@://localhost/';
  const keyHeader = '@BRIDGE_KEY_HEADER@';
  const send = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  // This document's id: the host keys what it keeps for the page by it.
  const documentHeader = '@BRIDGE_DOCUMENT_HEADER@';
  const documentId = Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(16)),
    (byte) => (byte < 16 ? '0' : '') + byte.toString(16)).join('');

  // Sends one command. Resolves with the command's value; rejects with its
  // error value (for a refusal, the refusal text). A request that the host
  // drops is rejected by the engine with a network error.
  function invoke(command, args) {
    let body;
    try {
      body = stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error));
    }
    const headers = {'Content-Type': 'application/json'};
    headers[keyHeader] = key;
    headers[documentHeader] = documentId;
    return send(endpoint + encode(String(command)), {method: 'POST', headers: headers, body: body})
      .then((response) => response.text().then((text) => {
        let value;
        try {
          value = parse(text);
        } catch (error) {
          value = text;
        }
        if (response.ok) return value;
        throw value;
      }));
  }

  Object.defineProperty(window, '__mirodel_bridge', {
    value: Object.freeze({invoke: invoke}),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
