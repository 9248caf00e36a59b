// The test drives this page through numbered step files on the service:
// /steps/<run>/<where>/<n>.json holds a list of actions, which the page
// carries out in order and reports as one "step" report.
function report(event, fields) {
  return fetch('/report', {method: 'POST', body: JSON.stringify(Object.assign({event: event}, fields))});
}

function outcome(promise) {
  return promise.then((value) => ({ok: true, value: value}),
                      (error) => ({ok: false, value: error instanceof Error ? error.name + ': ' + error.message : error}));
}

let pendingNavigation = null;
// The function that removes each listener, by event name.
const stops = {};

function act(where, action) {
  const bridge = window.__mirodel_bridge;
  const events = window.__mirodel_events;
  if (action.invoke) return outcome(bridge.invoke(action.invoke, action.args || {}));
  if (action.listen) {
    return outcome(events.listen(action.listen, (delivered) => {
      report('heard', {where: where, name: delivered.event, payload: delivered.payload});
    }, action.target ? {target: action.target} : undefined).then((stop) => {
      stops[action.listen] = stop;
      return null;
    }));
  }
  if (action.listen_app) {
    return outcome(events.listen_app(action.listen_app, (delivered) => {
      report('heard', {where: where, name: delivered.event, payload: delivered.payload});
    }).then((stop) => {
      stops[action.listen_app] = stop;
      return null;
    }));
  }
  if (action.unlisten) return outcome(stops[action.unlisten]());
  if (action.navigate) {
    // Once the step's report has gone out.
    pendingNavigation = action.navigate;
    return Promise.resolve({ok: true, value: null});
  }
  return Promise.resolve({ok: false, value: 'unknown action ' + JSON.stringify(action)});
}

function startSteps(where) {
  fetch('/run.json').then((r) => r.json()).then((run) => {
    report('loaded', {where: where, run: run, href: location.href});
    const step = (n) => {
      fetch('/steps/' + run + '/' + where + '/' + n + '.json').then((r) => (r.ok ? r.json() : null)).then((actions) => {
        if (!actions) {
          setTimeout(() => step(n), 100);
          return;
        }
        actions.reduce((done, action) => done.then((results) => act(where, action).then((r) => results.concat([r]))),
                       Promise.resolve([]))
          .then((results) => report('step', {where: where, run: run, n: n, results: results}))
          .then(() => {
            if (pendingNavigation) {
              location.href = pendingNavigation;
            } else {
              step(n + 1);
            }
          });
      }, () => setTimeout(() => step(n), 100));
    };
    step(0);
  });
}
