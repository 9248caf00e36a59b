#!/usr/bin/env python3
"""Links that leave the application, end to end.

The real program runs in Xvfb under openbox against the local HTTPS service.
A recording handler, installed for this test only through XDG_DATA_HOME and
XDG_CONFIG_HOME, stands in for the system's browser, mail program and
telephone handler: every URL that reaches it is written to a file. The page
asks for new windows in every way a page can; the test reads back what the
handler received and which top-level windows exist.

    new_window_test.py --work DIR --port N TEST
"""

import collections
import ctypes
import json
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import threading
import time

import harness
from harness import Failure, Session, check, page, wait_until

# Schemes handed to the system, and schemes that must go nowhere: the recorder
# is the default for those too, so that a wrong hand-off would be recorded.
HANDED_ON_SCHEMES = ["http", "https", "mailto", "tel"]
REFUSED_SCHEMES = ["about", "javascript", "data", "blob", "file", "ftp", "ws", "wss", "sms"]
# file:///etc/hostname would open as a text file.
REFUSED_CONTENT_TYPES = ["text/plain", "text/html"]
DESKTOP_ID = "mirodel-test-recorder.desktop"

# What the program sets in its own environment for GDK and the web engine;
# the programs it starts must not inherit it.
ENGINE_ENVIRONMENT = ["GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE"]

RECORDER = """\
#!{python}
import json, os, sys, time
path = os.path.join({directory!r}, "%d-%d" % (time.monotonic_ns(), os.getpid()))
with open(path + ".environ", "w") as out:
    json.dump({{name: os.environ.get(name) for name in {engine_environment!r}}}, out)
with open(path + ".tmp", "w") as out:
    json.dump(sys.argv[1:], out)
os.rename(path + ".tmp", path + ".json")
"""

# Where the page's targets are, in web-view pixels (see pages/links.html).
BLANK_LINK = (220, 200)
CTRL_LINK = (640, 200)
MAIL_LINK = (1060, 200)
SANDBOXED_FRAME_LINK = (220, 600)
FOREIGN_FRAME_LINK = (640, 600)
TEL_LINK = (1060, 600)

# How long a request that should record nothing is given to show up anyway.
QUIET_SECONDS = 3


class RecordingHandler:
    """A desktop entry that records its arguments, the default for `schemes`."""

    def __init__(self, root, schemes):
        root = pathlib.Path(root)
        self.records = root / "records"
        self.records.mkdir(parents=True)
        data = root / "data"
        config = root / "config"
        (data / "applications").mkdir(parents=True)
        config.mkdir()
        recorder = root / "recorder.py"
        recorder.write_text(RECORDER.format(python=sys.executable, directory=str(self.records),
                                            engine_environment=ENGINE_ENVIRONMENT))
        recorder.chmod(0o755)
        types = ["x-scheme-handler/" + s for s in schemes] + REFUSED_CONTENT_TYPES
        (data / "applications" / DESKTOP_ID).write_text(textwrap.dedent("""\
            [Desktop Entry]
            Type=Application
            Name=Recorder
            Exec=%s %%u
            NoDisplay=true
            MimeType=%s;
            """) % (recorder, ";".join(types)))
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join("%s=%s\n" % (t, DESKTOP_ID) for t in types))
        self.env = {"XDG_DATA_HOME": str(data), "XDG_CONFIG_HOME": str(config)}

    def default_for(self, content_type):
        """The desktop id that GIO starts for `content_type` here, or None."""
        out = subprocess.run(["gio", "mime", content_type], env=dict(os.environ, **self.env),
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("Default application"):
                return line.split(":", 1)[1].strip()
        return None

    def calls(self):
        """The argument lists of every start so far, in the order they began."""
        paths = sorted(self.records.glob("*.json"), key=lambda p: int(p.stem.split("-")[0]))
        return [json.loads(p.read_text()) for p in paths]

    def environments(self):
        """The engine's variables as each start saw them."""
        return [json.loads(p.read_text()) for p in sorted(self.records.glob("*.environ"))]

    def urls(self):
        calls = self.calls()
        for args in calls:
            check(len(args) == 1, "the handler got %d arguments, want the URL as one: %r" % (len(args), args))
        return sorted(args[0] for args in calls)

    def wait_for(self, want, what):
        """Waits until the handler has seen exactly the URLs `want` (in any order)."""
        want = sorted(want)
        try:
            wait_until(lambda: self.urls() == want or len(self.urls()) > len(want), 20, what)
        except Failure:
            pass
        got = self.urls()
        missing = list((collections.Counter(want) - collections.Counter(got)).elements())
        extra = list((collections.Counter(got) - collections.Counter(want)).elements())
        check(got == want, "%s: the handler did not get %s, and got %s besides" % (what, missing or "-", extra or "-"))


def end_with_this_process():
    """Run in a child before exec: the child gets SIGTERM when the test
    process dies, even when the test runner kills it without clean-up."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)


class Display(harness.Display):
    """The harness's display, started on a number from 80 to 99: these tests
    keep clear of the numbers the other end-to-end tests use. Xvfb and openbox
    end with the test process."""

    def __init__(self, tmp):
        super().__init__(tmp, first=80, last=99, preexec_fn=end_with_this_process)

    def top_level_windows(self):
        """Every window that the window manager manages, of any process."""
        out = self.run("xprop", "-root", "_NET_CLIENT_LIST")
        listed = out.split("#", 1)[1].split(",") if "#" in out else []
        return [int(w, 16) for w in listed if w.strip()]

    def pid_of(self, window):
        out = self.run("xprop", "-id", str(window), "_NET_WM_PID")
        return int(out.split("=", 1)[1]) if "=" in out else None

    def click(self, window, point, modifier=None, button=1):
        """A real pointer click at `point` inside the window's client area."""
        command = ["xdotool", "mousemove", "--window", str(window), str(point[0]), str(point[1]), "sleep", "0.3"]
        if modifier:
            command += ["keydown", modifier, "sleep", "0.1", "click", str(button), "sleep", "0.1", "keyup", modifier]
        else:
            command += ["click", str(button)]
        self.run(*command, check_status=True)


class WindowWatch:
    """Samples the window manager's list of top-level windows ten times a
    second for as long as it runs, so that a window that comes and goes
    between two checks is still seen."""

    def __init__(self, display):
        self.display = display
        self.seen = set()
        self.error = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.sample, name="window-watch", daemon=True)
        self.thread.start()

    def sample(self):
        try:
            while not self.stopping.is_set():
                self.seen.update(self.display.top_level_windows())
                self.stopping.wait(0.1)
        except Exception as error:  # reported by stop()
            self.error = error

    def stop(self):
        self.stopping.set()
        self.thread.join()
        check(self.error is None, "watching the windows failed: %r" % self.error)
        return self.seen


class LinkSession(Session):
    """A harness session on a display of this test's own, serving the link
    pages, and a second service on another port: a frame of another origin."""

    TMP_PREFIX = "mirodel-e2e-links-"
    foreign_server = None

    def make_display(self):
        return Display(str(self.tmp))

    def start_services(self, pages, port):
        # The frame page is the same on both; the second service's port is known once it runs.
        frame = page("links-frame.html", REPORT_ORIGIN=self.origin)
        self.foreign_server, foreign = harness.demo_service.start({}, self.work / "certs", 0)
        self.foreign_origin = "https://localhost:%d" % self.foreign_server.server_address[1]
        foreign.pages["/links-frame.html"] = frame
        self.server, self.service = harness.demo_service.start(
            {"/": page("links.html", FOREIGN_ORIGIN=self.foreign_origin), "/links-frame.html": frame},
            self.work / "certs", port)

    def close(self):
        if self.foreign_server:
            self.foreign_server.shutdown()
            self.foreign_server.server_close()
        super().close()


def requested_on_load(origin, telephone):
    """What the handler must get from the window.open calls of the page and of
    its two frames, as the URL parser writes each one out."""
    urls = [
        "https://example.test/Upper%20Case?Q=1#F",
        "http://example.test/plain",
        origin + "/own/page?x=1",
        "mailto:desk@example.test?subject=Booking%2042&body=Hello",
        "https://agent:pw@example.test:8443/p?q=1#frag",
        "https://example.test/from-frame?name=sandboxed",
        "https://example.test/from-frame?name=foreign",
    ]
    if telephone:
        urls.append("tel:+81-3-1234-5678")
    return urls


def wait_for_pages(session):
    """Waits until the page and its frames have made their requests; no
    window.open may have returned a window."""
    loaded = session.wait_for_report("loaded")[0]
    check(not any(loaded["opened"]), "window.open returned a window: %s" % loaded)
    frames = {r["name"]: r for r in session.wait_for_report("frame-loaded", 2)}
    check(frames.keys() == {"sandboxed", "foreign"}, "frames reported: %s" % frames)
    check(frames["sandboxed"]["origin"] == "null", "the sandboxed frame's origin: %s" % frames["sandboxed"])
    check(frames["foreign"]["origin"] == session.foreign_origin, "the foreign frame's origin: %s" % frames["foreign"])
    for frame in frames.values():
        check(not frame["opened"], "window.open in a frame returned a window: %s" % frame)


def check_one_window(session, program, window, when):
    """The program's main window is the only top-level window on the screen."""
    check(program.process.poll() is None,
          "%s: the program ended with status %s" % (when, program.process.returncode))
    windows = session.display.top_level_windows()
    check(windows == [window], "%s: top-level windows %s, want only the main window %s"
          % (when, [(w, session.display.pid_of(w)) for w in windows], window))
    check(session.display.pid_of(window) == program.pid, "%s: the main window is not the program's" % when)


def check_no_other_window(watch, window):
    """No window but the main one was ever on the screen while `watch` ran."""
    seen = watch.stop()
    check(seen == {window}, "top-level windows seen during the test: %s, want only %s" % (sorted(seen), window))


def check_page_stayed(session):
    """The links page was loaded once and never left."""
    check(len(session.reports("loaded")) == 1, "the page loaded %d times" % len(session.reports("loaded")))
    check(not session.reports("left"), "the page was navigated away from")


def click_through(session, program, window, handler, want, steps):
    """Clicks each step's target (with the primary button unless the step
    names another); each click must hand exactly its URL on."""
    for what, point, modifier, url, *button in steps:
        button = button[0] if button else 1
        clicks = len(session.reports("click"))
        session.display.click(window, point, modifier, button)
        click = session.wait_for_report("click", clicks + 1)[clicks]
        # The page numbers buttons from 0: primary, middle, secondary.
        check(click["ctrl"] == (modifier == "ctrl") and click["shift"] == (modifier == "shift")
              and click["button"] == button - 1, "%s reached the page as %s" % (what, click))
        want.append(url)
        try:
            handler.wait_for(want, what)
        except Failure as failure:
            left = " (and the page was navigated away from)" if session.reports("left") else ""
            raise Failure(str(failure) + left)
        check_one_window(session, program, window, "after " + what)


def test_links(session):
    schemes = HANDED_ON_SCHEMES + REFUSED_SCHEMES
    handler = RecordingHandler(session.tmp / "handler", schemes)
    for scheme in schemes:
        check(handler.default_for("x-scheme-handler/" + scheme) == DESKTOP_ID,
              "the recorder is not the default for %s:" % scheme)

    watch = WindowWatch(session.display)
    program = session.start(env=handler.env)
    window = program.window()
    check_one_window(session, program, window, "at start")
    wait_for_pages(session)
    want = requested_on_load(session.origin, telephone=True)
    handler.wait_for(want, "window.open from the page and from the frames")
    check_one_window(session, program, window, "after window.open")

    steps = [
        ("a click on a target=_blank link", BLANK_LINK, None, "https://example.test/blank?via=click#top"),
        ("a click on a same-window mail link", MAIL_LINK, None, "mailto:front@example.test?subject=Same%20window"),
        ("a click on a same-window telephone link", TEL_LINK, None, "tel:+81-3-9999-0000"),
        ("a click on a target=_blank link in the sandboxed frame", SANDBOXED_FRAME_LINK, None,
         "https://example.test/frame-blank?name=sandboxed"),
        ("a click on a target=_blank link in the frame of another origin", FOREIGN_FRAME_LINK, None,
         "https://example.test/frame-blank?name=foreign"),
        ("the target=_blank link once more", BLANK_LINK, None, "https://example.test/blank?via=click#top"),
    ]
    click_through(session, program, window, handler, want, steps)
    for seen in handler.environments():
        check(not any(seen.values()), "a handler inherited the program's engine settings: %r" % seen)

    # The refused schemes were asked for first; given time, still nothing more arrives.
    time.sleep(QUIET_SECONDS)
    handler.wait_for(want, "everything, after a quiet spell")
    check_page_stayed(session)
    check_one_window(session, program, window, "at the end")
    check_no_other_window(watch, window)


def test_modified_clicks(session):
    handler = RecordingHandler(session.tmp / "handler", HANDED_ON_SCHEMES + REFUSED_SCHEMES)
    watch = WindowWatch(session.display)
    program = session.start(env=handler.env)
    window = program.window()
    wait_for_pages(session)
    want = requested_on_load(session.origin, telephone=True)
    handler.wait_for(want, "window.open from the page and from the frames")

    # A same-window link clicked with Ctrl or Shift held, or with the middle
    # button, is a request for a new window: it goes to the browser, and the
    # page stays where it is.
    steps = [
        ("a Ctrl-click on a same-window link", CTRL_LINK, "ctrl", "https://example.test/ctrl-click?k=v"),
        ("a Shift-click on a same-window link", CTRL_LINK, "shift", "https://example.test/ctrl-click?k=v"),
        ("a middle click on a same-window link", CTRL_LINK, None, "https://example.test/ctrl-click?k=v", 2),
    ]
    click_through(session, program, window, handler, want, steps)
    check_page_stayed(session)
    check_one_window(session, program, window, "at the end")
    check_no_other_window(watch, window)


def test_no_telephone_handler(session):
    handler = RecordingHandler(session.tmp / "handler",
                               [s for s in HANDED_ON_SCHEMES + REFUSED_SCHEMES if s != "tel"])
    check(handler.default_for("x-scheme-handler/tel") is None, "this system has a handler for tel:")

    watch = WindowWatch(session.display)
    program = session.start(env=handler.env)
    window = program.window()
    wait_for_pages(session)
    handler.wait_for(requested_on_load(session.origin, telephone=False), "window.open without a tel: handler")
    check_one_window(session, program, window, "after tel: found no handler")

    # The program goes on as before: the next link still reaches the browser.
    session.display.click(window, BLANK_LINK)
    handler.wait_for(requested_on_load(session.origin, telephone=False)
                     + ["https://example.test/blank?via=click#top"], "a link after the failed tel:")
    time.sleep(QUIET_SECONDS)
    check_one_window(session, program, window, "a while after tel: found no handler")
    check_page_stayed(session)
    check("1234-5678" not in program.stderr(), "the failed tel: hand-off was logged:\n" + program.stderr())
    check_no_other_window(watch, window)

    session.display.close_window(window)
    status = program.wait(30)
    check(status == 0, "closing the window ended the program with status %s" % status)


TESTS = {name[len("test_"):]: f for name, f in globals().items() if name.startswith("test_")}


def main():
    args = harness.argument_parser(TESTS).parse_args()
    return harness.run_session(args.test, LinkSession(args.work, args.port), TESTS[args.test])


if __name__ == "__main__":
    sys.exit(main())
