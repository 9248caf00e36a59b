#!/usr/bin/env python3
"""Which pages reach the bridge's commands, end to end.

The real program runs in Xvfb under openbox against the local HTTPS service.
Its page calls commands through the bridge, and so do a frame of its own
origin, a frame of another HTTPS origin (the same host on another port) and,
once those are done, a page of the service's host over plain http on a third
port, to which the window navigates. Every page reports each answer to a
service; the test compares them with what each place must get.

    permissions_test.py --work DIR --port N
"""

import json
import sys
import threading
import time

import harness
from harness import TITLE, Failure, Session, check, demo_service, page

VERSION = "0.1.8"
IDENTIFIER = "com.mirodel.desktop"
APP_QUERIES = ["plugin:app|name", "plugin:app|version", "plugin:app|identifier"]


def granted(value):
    return {"answered": True, "ok": True, "value": value}


def refused(text):
    return {"answered": True, "ok": False, "value": text}


def not_allowed(command):
    return refused("Command %s not allowed by ACL" % command)


# What each place must get for each command it calls; a page calls exactly the
# commands of its row. `plugin:webview|print` is called only where it must be
# refused: granted, it would open the print dialog.
EXPECTED = {
    "page": {
        "plugin:app|name": granted(TITLE),
        "plugin:app|version": granted(VERSION),
        "plugin:app|identifier": granted(IDENTIFIER),
        # Granted, but there is no tray module behind it.
        "plugin:tray|new": refused("plugin tray not found"),
        # An application command from a local page is not checked, and there are none.
        "hello": refused("Command hello not found"),
    },
    # A frame of the page's own origin is local like the page: this row shows
    # that frames reach the bridge, so the refusals of the next row are the
    # origin's doing.
    "same-origin-frame": {
        "plugin:app|name": granted(TITLE),
        "plugin:app|version": granted(VERSION),
        "plugin:app|identifier": granted(IDENTIFIER),
    },
    "foreign-frame": {
        **{command: not_allowed(command) for command in APP_QUERIES},
        "plugin:tray|new": not_allowed("plugin:tray|new"),
        "hello": not_allowed("hello"),
        # The remote grant of print is for the service's own port only.
        "plugin:webview|print": not_allowed("plugin:webview|print"),
    },
    # The service's host and path, but http on another port: remote, and the
    # remote grant of print (https, default port) does not match it either.
    "plain-page": {
        "plugin:webview|print": not_allowed("plugin:webview|print"),
        "plugin:app|name": not_allowed("plugin:app|name"),
    },
}


def start_plain_service(pages):
    """The service's request handler on 127.0.0.1 without TLS, on a free port.
    Returns (server, service)."""
    service = demo_service.Service(pages)
    server = demo_service._Server(("127.0.0.1", 0), demo_service._handler_for(service, True))
    threading.Thread(target=server.serve_forever, name="plain-service", daemon=True).start()
    return server, service


def calls_script(where, report_url):
    return page("permissions-calls.js", WHERE=where, COMMANDS=json.dumps(list(EXPECTED[where])),
                REPORT_URL=report_url)


class PermissionSession(Session):
    """A display of this test's own, on a number from 70 to 79, clear of the
    numbers that the other end-to-end tests start from; the service at the
    program's address; a second HTTPS service on another port for the foreign
    frame; a plain http service on a third port for the page over http."""

    DISPLAYS = (70, 79)
    TMP_PREFIX = "mirodel-e2e-permissions-"
    foreign_server = None
    plain_server = None

    def start_services(self, pages, port):
        report_url = self.origin + "/report"
        self.foreign_server, foreign = demo_service.start({}, self.cert_dir, 0)
        self.foreign_origin = "https://localhost:%d" % self.foreign_server.server_address[1]
        foreign.pages.update({
            "/permissions-frame.html": page("permissions-frame.html"),
            "/frame-calls.js": calls_script("foreign-frame", report_url),
        })
        self.plain_server, self.plain = start_plain_service({})
        self.plain_origin = "http://localhost:%d" % self.plain_server.server_address[1]
        self.plain.pages.update({
            "/": page("permissions-plain.html"),
            "/page-calls.js": calls_script("plain-page", "/report"),
        })
        self.server, self.service = self._start_service({
            "/": page("permissions.html", FOREIGN_ORIGIN=self.foreign_origin, PLAIN_URL=self.plain_origin + "/"),
            "/page-calls.js": calls_script("page", report_url),
            "/permissions-frame.html": page("permissions-frame.html"),
            "/frame-calls.js": calls_script("same-origin-frame", report_url),
        }, port)

    def all_reports(self):
        return list(self.service.reports) + list(self.plain.reports)

    def close(self):
        for server in (self.foreign_server, self.plain_server):
            if server:
                server.shutdown()
                server.server_close()
        super().close()


def wait_for_done(session, program, timeout=60):
    """Waits until every place has reported "done"; returns the reports."""
    deadline = time.monotonic() + timeout
    while True:
        reports = session.all_reports()
        done = {r.get("where") for r in reports if r.get("event") == "done"}
        if done >= EXPECTED.keys():
            return reports
        check(program.process.poll() is None, "the program ended with status %s" % program.process.returncode)
        if time.monotonic() > deadline:
            raise Failure("after %d s, no report of being done from %s; reports:\n%s"
                          % (timeout, sorted(EXPECTED.keys() - done),
                             json.dumps(reports, ensure_ascii=False, indent=1)))
        time.sleep(0.2)


def test_permissions(session):
    program = session.start()
    program.window()
    reports = wait_for_done(session, program)

    # Each place is where it claims to be, with the bridge's object in it.
    want_href = {
        "page": session.origin + "/",
        "same-origin-frame": session.origin + "/permissions-frame.html",
        "foreign-frame": session.foreign_origin + "/permissions-frame.html",
        "plain-page": session.plain_origin + "/",
    }
    problems = []
    for where, href in want_href.items():
        loaded = [r for r in reports if r.get("event") == "loaded" and r.get("where") == where]
        if len(loaded) != 1:
            problems.append("%s loaded %d times" % (where, len(loaded)))
            continue
        origin = href[:href.index("/", len("https://"))]
        if (loaded[0]["href"], loaded[0]["origin"], loaded[0]["bridge"]) != (href, origin, "object"):
            problems.append("%s: %s, want %s with origin %s and the bridge object" % (where, loaded[0], href, origin))
    # The http page arrived at its own service, and nothing else did.
    stray = [r for r in session.plain.reports if r.get("where") != "plain-page"]
    if stray:
        problems.append("reports of other places over http: %s" % stray)

    for where, expected in EXPECTED.items():
        got = {}
        for r in reports:
            if r.get("event") == "call" and r.get("where") == where:
                if r["command"] in got:
                    problems.append("%s: %s reported twice" % (where, r["command"]))
                got[r["command"]] = {k: r[k] for k in ("answered", "ok", "value")}
        for command in expected.keys() | got.keys():
            if got.get(command) != expected.get(command):
                problems.append("%s: %s got %s, want %s" % (where, command, json.dumps(got.get(command), ensure_ascii=False),
                                                            json.dumps(expected.get(command), ensure_ascii=False)))
    check(not problems, "\n  " + "\n  ".join(problems))

    # Refusals are answers to the page only: nothing of them is written out.
    check(program.process.poll() is None, "the program ended with status %s" % program.process.returncode)
    stderr = program.stderr()
    texts = {e["value"] for row in EXPECTED.values() for e in row.values() if not e["ok"]}
    logged = sorted(t for t in texts if t in stderr)
    check(not logged, "refusals were logged: %s\n%s" % (logged, stderr))


def main():
    args = harness.argument_parser().parse_args()
    return harness.run_session("permissions", PermissionSession(args.work, args.port), test_permissions)


if __name__ == "__main__":
    sys.exit(main())
