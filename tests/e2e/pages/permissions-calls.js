// Shared by the pages of the permissions test. Calls each command through the
// bridge and reports every outcome; the page's place and its commands are
// filled in by the test.
const where = '@WHERE@';
const commands = @COMMANDS@;
const reportUrl = '@REPORT_URL@';

// no-cors: a frame of another origin reports to the service's origin too.
function report(event, fields) {
  const body = JSON.stringify(Object.assign({event: event, where: where}, fields));
  return fetch(reportUrl, {method: 'POST', mode: 'no-cors', body: body});
}

// A call's fate: its answer, or none within the time allowed.
function outcome(promise) {
  const timeout = new Promise((resolve) => setTimeout(() => resolve({answered: false, ok: false, value: null}), 5000));
  return Promise.race([
    promise.then((value) => ({answered: true, ok: true, value: value}),
                 (error) => ({answered: !(error instanceof TypeError), ok: false,
                              value: error instanceof Error ? error.name + ': ' + error.message : error})),
    timeout]);
}

// Resolves once every call and the closing "done" have been reported.
function callAll() {
  const bridge = window.__mirodel_bridge;
  return report('loaded', {href: location.href, origin: String(window.origin), bridge: typeof bridge})
    .then(() => Promise.all(commands.map((command) =>
      (bridge ? outcome(bridge.invoke(command, {})) : Promise.resolve({answered: false, ok: false, value: 'no bridge'}))
        .then((o) => report('call', Object.assign({command: command}, o))))))
    .then(() => report('done', {}));
}
