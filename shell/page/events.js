// The page side of events and callbacks from the host. Added at document
// start after the bridge's script. Functions the page hands us get a number
// (a handler id) that the host hands back with each delivery; while any is
// registered, one poll (plugin:channel|fetch) is kept open, and its answer
// carries everything the host queued for this document, in order.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__mirodel_events')) return;
  const bridge = window.__mirodel_bridge;
  if (!bridge) return;

  const invoke = bridge.invoke;
  const later = window.setTimeout.bind(window);
  const handlers = new Map();
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const mapSize = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get;
  const maxHandler = 4294967295;
  let lastHandler = 0;
  let polling = false;

  // A handler's exception is reported like an uncaught one and stops nothing.
  function call(handler, value) {
    try {
      handler(value);
    } catch (error) {
      later(() => { throw error; }, 0);
    }
  }

  function deliver(answer) {
    const items = answer && answer.items;
    if (!items) return;
    for (let i = 0; i < items.length; i++) {
      const item = items[i];
      const handler = mapGet.call(handlers, item.handler);
      if (!handler) continue;
      if (item.kind === 'event') {
        call(handler, {event: item.event, id: item.listener, payload: item.payload});
      } else {
        call(handler, item.payload);
      }
    }
  }

  function poll() {
    if (mapSize.call(handlers) === 0) {
      polling = false;
      return;
    }
    polling = true;
    invoke('plugin:channel|fetch', {}).then((answer) => {
      deliver(answer);
      const next = answer && answer.next;
      if (next === 'stop') {
        polling = false;
      } else if (next === 'wait') {
        later(poll, 250);
      } else {
        poll();
      }
    }, () => {
      // The request failed (the host dropped it, or the engine ended it):
      // try again a little later, while there is something to listen for.
      later(poll, 1000);
    });
  }

  function add_handler(handler) {
    if (typeof handler !== 'function') throw new TypeError('a handler must be a function');
    if (lastHandler >= maxHandler) throw new RangeError('no handler ids are left');
    const id = ++lastHandler;
    mapSet.call(handlers, id, handler);
    if (!polling) poll();
    return id;
  }

  function remove_handler(id) {
    mapDelete.call(handlers, id);
  }

  // Registers `handler` for `event` through the `add` command; resolves with
  // a function that removes it again through `remove`.
  function register(add, remove, event, target, handler) {
    const id = add_handler(handler);
    return invoke(add, {event: event, handler: id, target: target}).then((listener) => {
      return () => {
        remove_handler(id);
        return invoke(remove, {event: event, id: listener});
      };
    }, (error) => {
      remove_handler(id);
      throw error;
    });
  }

  function listen(event, handler, options) {
    const target = options && options.target !== undefined ? options.target : null;
    return register('plugin:event|listen', 'plugin:event|unlisten', event, target, handler);
  }

  function once(event, handler, options) {
    let stop = null;
    let done = false;
    return listen(event, (delivered) => {
      if (done) return;
      done = true;
      if (stop) stop();
      handler(delivered);
    }, options).then((unlisten) => {
      stop = unlisten;
      if (done) unlisten();
      return unlisten;
    });
  }

  // The application's own events (the app module's listeners).
  function listen_app(event, handler) {
    return register('plugin:app|register_listener', 'plugin:app|remove_listener', event, null, handler);
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', {event: event, payload: payload === undefined ? null : payload});
  }

  function emit_to(target, event, payload) {
    return invoke('plugin:event|emit_to', {target: target, event: event, payload: payload === undefined ? null : payload});
  }

  Object.defineProperty(window, '__mirodel_events', {
    value: Object.freeze({
      listen: listen,
      once: once,
      listen_app: listen_app,
      emit: emit,
      emit_to: emit_to,
      add_handler: add_handler,
      remove_handler: remove_handler,
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
