#!/usr/bin/env python3
"""Memory after a large bridge request, and the time to show the page again
after a service outage and after a killed web process.

    bench/recovery_bench.py --work build/linux-debug/e2e --port N

Uses the program that e2e.build_program built in WORK (its service URL and
certificate). Prints:
  - the UI process's RSS before a 48 MiB argument (16 Mi three-byte
    characters less a few: within the page script's count of characters, so
    it is sent, and three times the host's cap in bytes), right after its
    answer and 30 s later, with the ratios to the first;
  - the time from the service listening again to the page's load report;
  - the time from killing the web process to the page's load report.
"""

import argparse
import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import Session, wait_until  # noqa: E402
import safety_tests  # noqa: E402

LARGE_PAGE = """<!doctype html><meta charset="utf-8"><body><script>
function report(event, fields) {
  return fetch('/report', {method: 'POST', body: JSON.stringify(Object.assign({event: event}, fields))});
}
report('ready', {});
setTimeout(() => {
  const text = '\\u30cf'.repeat(16 * 1024 * 1024 - 16);
  window.__mirodel_bridge.invoke('plugin:app|name', {text: text}).then(
    (v) => report('answered', {ok: true, value: v}), (e) => report('answered', {ok: false, value: String(e)}));
}, 3000);
</script>"""


def rss_kib(pid):
    for line in pathlib.Path("/proc/%d/status" % pid).read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def memory(session):
    session.service.pages["/"] = ("text/html; charset=utf-8", LARGE_PAGE.encode())
    program = session.start()
    program.window()
    session.wait_for_report("ready")
    time.sleep(2)
    before = rss_kib(program.pid)
    answer = session.wait_for_report("answered", timeout=120)[0]
    after = rss_kib(program.pid)
    time.sleep(30)
    later = rss_kib(program.pid)
    print("large request answered: %s" % answer)
    print("UI process RSS: before %.1f MiB, after the answer %.1f MiB (%.2f), 30 s later %.1f MiB (%.2f)"
          % (before / 1024, after / 1024, after / before, later / 1024, later / before))
    program.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    for run in (memory,
                lambda session: safety_tests.test_service_down_at_start(session, args.port),
                safety_tests.test_web_process):
        session = Session(args.work, args.port, {})
        try:
            run(session)
        finally:
            session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
