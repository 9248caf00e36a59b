// Node.js's built-in URL on the same inputs as bench/url_bench.cpp.
// Usage: node bench/url_node.js URLS.json [WPT.json]
// URLS.json is a JSON array of strings; WPT.json is the web-platform-tests
// urltestdata file. Prints one line per list: "<name> <ns per URL>".
'use strict';
const fs = require('fs');

function measure(name, cases) {
  let sink = 0;
  const once = () => {
    for (const [input, base] of cases) {
      try {
        const u = base === null ? new URL(input) : new URL(input, base);
        sink += u.href.length;
      } catch (e) {
        sink += 1;
      }
    }
  };
  // Warm up until the JIT has settled, then take the median of timed passes
  // of at least 0.2 s each.
  const warmEnd = Date.now() + 1000;
  while (Date.now() < warmEnd) once();
  const samples = [];
  for (let r = 0; r < 9; ++r) {
    let passes = 0;
    const start = process.hrtime.bigint();
    let elapsed;
    do {
      once();
      ++passes;
      elapsed = Number(process.hrtime.bigint() - start);
    } while (elapsed < 2e8);
    samples.push(elapsed / (passes * cases.length));
  }
  samples.sort((a, b) => a - b);
  console.log(`${name} ${samples[4].toFixed(1)}`);
  return sink;
}

const urls = JSON.parse(fs.readFileSync(process.argv[2], 'utf8')).map((u) => [u, null]);
measure('generated', urls);
if (process.argv[3]) {
  const wpt = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'))
    .filter((c) => typeof c === 'object')
    .map((c) => [c.input, c.base === undefined ? null : c.base]);
  measure('wpt', wpt);
}
