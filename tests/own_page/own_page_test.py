#!/usr/bin/env python3
"""The shell's own pages, shown in a real web view under Xvfb, reach no
command: the error page's requests never leave it, and a page of ours
without a policy of its own carries no web origin. The control case, the
same page under a web address, shows that the probe sees a request that
does reach the host.

    own_page_test.py OWN_PAGE_PROBE
"""

import json
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
from harness import start_xvfb  # noqa: E402


def main():
    probe = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="own-page-") as tmp:
        xvfb, display = start_xvfb("1024x768x24")
        try:
            env = dict(os.environ, DISPLAY=display, HOME=tmp, XDG_DATA_HOME=tmp + "/data",
                       XDG_CACHE_HOME=tmp + "/cache", XDG_CONFIG_HOME=tmp + "/config",
                       WEBKIT_DISABLE_COMPOSITING_MODE="1")
            done = subprocess.run([probe], env=env, capture_output=True, text=True, timeout=120)
        finally:
            xvfb.kill()
            xvfb.wait()
    results = {line["case"]: line for line in map(json.loads, done.stdout.splitlines())}
    problems = []
    if done.returncode != 0:
        problems.append("the probe ended with status %d:\n%s" % (done.returncode, done.stderr))

    def expect(case, title_start, origins_ok, want):
        got = results.get(case)
        if got is None:
            problems.append("%s: no result" % case)
            return
        title = got["title"] or ""
        if not title.startswith(title_start):
            problems.append("%s: the call's outcome is %r, want %s..." % (case, got["title"], title_start))
        if not origins_ok(got["origins"]):
            problems.append("%s: requests at the host carried %r, want %s" % (case, got["origins"], want))

    # The error page's policy stops the request before it leaves the page.
    expect("error page", "rejected", lambda origins: origins == [], "none")
    # Without a policy, the request may reach the host, but with no origin a
    # command could be granted to.
    expect("bare page of ours", "", lambda origins: all(o in (None, "null") for o in origins),
           "none, or no web origin")
    # The fault the first two rule out: a page under a web address has its origin.
    expect("bare page under a web address", 'resolved "reached the host"',
           lambda origins: origins == ["https://service.test"], "the web address's origin")
    if problems:
        print("FAIL\n  " + "\n  ".join(problems))
        return 1
    print("PASS: %s" % json.dumps(results, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
