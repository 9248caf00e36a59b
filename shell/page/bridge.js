// The page side of the command bridge. Added at document start to every frame,
// before any script of the page runs. Everything it calls later is captured
// here, and every dictionary it hands to the engine has no prototype, so a
// page that later changes fetch, JSON, Promise, Response or Object.prototype
// neither reads the key nor changes what is sent.
(function () {
  'use strict';
  const hasOwn = Object.prototype.hasOwnProperty;
  const apply = Reflect.apply;
  if (apply(hasOwn, window, ['__mirodel_bridge'])) return;

  const key = '@BRIDGE_KEY@';
  const endpoint = '@BRIDGE_SCHEME@://localhost/';
  const keyHeader = '@BRIDGE_KEY_HEADER@';
  const maxBodyBytes = @MAX_BODY_BYTES@;
  const tooLarge = '@TOO_LARGE_TEXT@';

  const send = window.fetch;
  const PromiseCtor = Promise;
  const then = Promise.prototype.then;
  const responseText = Response.prototype.text;
  const responseOk = Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const toText = String;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  // This document's id: the host keys what it keeps for the page by it.
  const documentHeader = '@BRIDGE_DOCUMENT_HEADER@';
  const documentId = Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(16)),
    (byte) => (byte < 16 ? '0' : '') + byte.toString(16)).join('');

  // Sends one command. Always returns a Promise: it resolves with the
  // command's value and rejects with its error value (for a refusal, the
  // refusal text), also when the name or the arguments cannot be sent. A
  // request that the host drops is rejected by the engine with a network error.
  function invoke(command, args) {
    return new PromiseCtor(function (resolve, reject) {
      let url;
      let body;
      try {
        url = endpoint + encode(toText(command));
        body = stringify(args === undefined ? {} : args);
      } catch (error) {
        reject(toText(error));
        return;
      }
      if (typeof body !== 'string') {
        reject('the arguments must be a JSON object');
        return;
      }
      // Each character is at least one byte: longer is over the host's cap.
      // Shorter ones the host measures itself.
      if (body.length > maxBodyBytes) {
        reject(tooLarge);
        return;
      }
      const headers = {
        __proto__: null,
        'Content-Type': 'application/json',
        [keyHeader]: key,
        [documentHeader]: documentId,
      };
      const init = {
        __proto__: null,
        method: 'POST',
        headers: headers,
        body: body,
        mode: 'cors',
        credentials: 'omit',
        cache: 'no-store',
        redirect: 'error',
        referrerPolicy: 'no-referrer',
      };
      let pending;
      try {
        pending = apply(send, window, [url, init]);
      } catch (error) {
        reject(toText(error));
        return;
      }
      // The engine resolves fetch's promise with the Response, which looks
      // up "then" on it; whatever a page hands back there fails the brand
      // checks of the captured getters, and the call is rejected.
      apply(then, pending, [function (response) {
        let ok;
        let reading;
        try {
          ok = apply(responseOk, response, []);
          reading = apply(responseText, response, []);
        } catch (error) {
          reject(toText(error));
          return;
        }
        apply(then, reading, [function (text) {
          let value;
          try {
            value = parse(text);
          } catch (error) {
            value = text;
          }
          if (ok) resolve(value);
          else reject(value);
        }, reject]);
      }, reject]);
    });
  }

  defineProperty(window, '__mirodel_bridge', {
    value: freeze({__proto__: null, invoke: invoke}),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
