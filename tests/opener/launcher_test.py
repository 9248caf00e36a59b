#!/usr/bin/env python3
"""The GIO launcher of the URL opener service, through a probe program that
calls it once per case, with a recording handler as the system's default.

    launcher_test.py LAUNCHER_PROBE
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
from new_window_test import DESKTOP_ID, ENGINE_ENVIRONMENT, RecordingHandler  # noqa: E402

QUIET_SECONDS = 0.5


def run_case(probe, root, case):
    name, url, program, schemes, want_ok, error_part, *user_env = case
    user_env = user_env[0] if user_env else {}
    handler = RecordingHandler(root, schemes)
    recorder = str(root / "recorder.py")
    program = recorder if program == "@RECORDER@" else program
    marker = root / "marker"
    url = url.replace("@MARKER@", str(marker))
    env = {name: value for name, value in os.environ.items() if name not in ENGINE_ENVIRONMENT}
    env.update(handler.env, **user_env)
    done = subprocess.run([probe, url] + ([program] if program else []), env=env, capture_output=True,
                          text=True, timeout=30)
    out = done.stdout.strip()
    problems = []
    if want_ok:
        if done.returncode != 0 or out != "ok":
            problems.append("want ok, got status %d: %r" % (done.returncode, out))
        deadline = time.monotonic() + 20
        while not handler.calls() and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(QUIET_SECONDS)  # a second start would show up by now
        calls = handler.calls()
        if calls != [[url]]:
            problems.append("the handler got %r, want the URL unchanged as its one argument" % calls)
        # The probe sets the engine's variables as the program does: the
        # handler sees only those that the user had set.
        want_env = {name: user_env.get(name) for name in ENGINE_ENVIRONMENT}
        for seen in handler.environments():
            if seen != want_env:
                problems.append("the handler's environment held %r, want %r" % (seen, want_env))
    else:
        if done.returncode != 1 or not out.startswith("error: ") or len(out) <= len("error: "):
            problems.append("want an error with a text, got status %d: %r" % (done.returncode, out))
        if error_part and error_part not in out:
            problems.append("the error does not name %r: %r" % (error_part, out))
        time.sleep(QUIET_SECONDS)
        if handler.calls():
            problems.append("a failed launch started the handler: %r" % handler.calls())
    if marker.exists():
        problems.append("something ran the URL through a shell")
    return ["%s: %s" % (name, p) for p in problems]


def main():
    probe = sys.argv[1]
    every = ["http", "https", "mailto", "tel"]
    no_tel = ["http", "https", "mailto"]
    url = "https://example.test/a/b?x=1&y=2#part"
    cases = [
        # name, URL, program, schemes with a handler, succeeds, part of the error text
        ("the default handler", url, None, every, True, None),
        ("a mail address with its subject", "mailto:desk@example.test?subject=Booking%2042", None, every, True,
         None),
        ("a telephone number", "tel:+81-3-1234-5678", None, every, True, None),
        ("shell syntax in the URL",
         "https://example.test/?a=$(touch @MARKER@)&b=`touch @MARKER@`;touch @MARKER@ 'q' \"d\" | x", None,
         every, True, None),
        ("a program named by its desktop id", url, DESKTOP_ID[:-len(".desktop")], every, True, None),
        ("a program named by its desktop file", url, DESKTOP_ID, every, True, None),
        ("a program named by its executable", url, "recorder.py", every, True, None),
        ("a program named by its executable's path", url, "@RECORDER@", every, True, None),
        ("a program that is not installed", url, "mirodel-no-such-program", every, False,
         "mirodel-no-such-program"),
        ("a scheme with no handler", "tel:+81-3-1234-5678", None, no_tel, False, None),
        ("engine settings that the user chose", url, None, every, True, None,
         {"GDK_GL": "always", "WEBKIT_DISABLE_DMABUF_RENDERER": "0",
          "WEBKIT_WEB_RENDER_DEVICE_FILE": "/dev/dri/renderD128"}),
        ("one engine setting that the user chose", url, "recorder.py", every, True, None, {"GDK_GL": "gles"}),
    ]
    failures = []
    with tempfile.TemporaryDirectory(prefix="mirodel-launcher-") as tmp:
        for number, case in enumerate(cases):
            failures += run_case(probe, pathlib.Path(tmp) / str(number), case)
    for failure in failures:
        print("FAIL", failure)
    print("%d of %d cases failed" % (len({f.split(":")[0] for f in failures}), len(cases)) if failures
          else "PASS %d cases" % len(cases))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
