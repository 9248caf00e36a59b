#!/usr/bin/env python3
"""The window, webview, event, app, path and resources modules in the real
program, checked against what the X server reports.

The program runs in Xvfb under openbox, with xsettingsd as the desktop's
settings daemon (so that the GTK theme can change while it runs). Its page
carries out numbered steps that the test puts on the service, and reports the
answers; a frame of the page's own origin and one of another origin listen for
events beside it.

    modules_test.py --work DIR --port N
"""

import json
import re
import signal
import subprocess
import sys
import time

import harness
from harness import SCREEN, TITLE, Session, check, demo_service, page, wait_until

IDENTIFIER = "com.mirodel.desktop"
UNKNOWN_DIRECTORY = ("unknown directory `nowhere`; the names are: app_cache app_config app_data app_local_data app_log "
                     "desktop documents downloads executable home music pictures public temp templates videos")


class ModulesSession(Session):
    """A display of its own on a number from 60 to 69, with xsettingsd as the
    desktop's settings daemon; the service with the step pages; a second
    HTTPS service on another port for the foreign frame."""

    DISPLAYS = (60, 69)
    TMP_PREFIX = "mirodel-e2e-modules-"
    foreign_server = None
    settings_daemon = None
    run_name = None

    def make_display(self):
        display = super().make_display()
        try:
            self.settings_file = self.tmp / "xsettingsd.conf"
            self.set_theme("Adwaita")
            self.settings_daemon = subprocess.Popen(["xsettingsd", "-c", str(self.settings_file)], env=display.env,
                                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except BaseException:
            display.stop()
            raise
        return display

    def start_services(self, pages, port):
        self.step_numbers = {}
        self.answers = []  # every action with its outcome, kept as an artifact
        report_url = self.origin + "/report"
        self.foreign_server, foreign = demo_service.start({}, self.cert_dir, 0)
        self.foreign_origin = "https://localhost:%d" % self.foreign_server.server_address[1]
        foreign.pages["/modules-frame.html"] = page("modules-frame.html", WHERE="foreign-frame",
                                                    REPORT_URL=report_url)
        self.server, self.service = self._start_service({
            "/": page("modules.html", FOREIGN_ORIGIN=self.foreign_origin, WHERE="page"),
            "/second.html": page("modules-second.html"),
            "/modules-steps.js": page("modules-steps.js"),
            "/modules-frame.html": page("modules-frame.html", WHERE="same-frame", REPORT_URL=report_url),
        }, port)

    def set_theme(self, name):
        self.settings_file.write_text('Net/ThemeName "%s"\n' % name)
        if self.settings_daemon:
            self.settings_daemon.send_signal(signal.SIGHUP)

    def start_run(self, name, env=None):
        """Starts the program for a run of steps named `name`."""
        self.run_name = name
        self.service.pages["/run.json"] = ("application/json", json.dumps(name).encode())
        program = self.start(env=env)
        window = program.window()
        self.wait_for(lambda r: r.get("event") == "loaded" and r.get("run") == name and r.get("where") == "page",
                      "the page of run %s" % name)
        return program, window

    def wait_for(self, predicate, what, timeout=30):
        found = self.service.wait_for(lambda reports: [r for r in reports if predicate(r)], timeout)
        check(found, "timed out after %d s waiting for %s; reports:\n%s"
              % (timeout, what, json.dumps(self.service.reports[-20:], ensure_ascii=False, indent=1)))
        return found

    def steps(self, actions, where="page"):
        """Has the page `where` carry out `actions`; returns their outcomes."""
        key = (self.run_name, where)
        n = self.step_numbers.get(key, 0)
        self.step_numbers[key] = n + 1
        self.service.pages["/steps/%s/%s/%d.json" % (self.run_name, where, n)] = (
            "application/json", json.dumps(actions).encode())
        done = self.wait_for(lambda r: r.get("event") == "step" and r.get("run") == self.run_name
                             and r.get("where") == where and r.get("n") == n,
                             "step %d of %s in run %s" % (n, where, self.run_name))
        self.answers.extend({"where": where, "action": action, "answer": result}
                            for action, result in zip(actions, done[0]["results"]))
        return done[0]["results"]

    def call(self, command, args=None, where="page"):
        return self.steps([{"invoke": command, "args": args or {}}], where)[0]

    def heard(self, where, name):
        return [r for r in list(self.service.reports)
                if r.get("event") == "heard" and r.get("where") == where and r.get("name") == name]

    def close(self):
        if self.settings_daemon and self.settings_daemon.poll() is None:
            self.settings_daemon.terminate()
            self.settings_daemon.wait()
        if self.foreign_server:
            self.foreign_server.shutdown()
            self.foreign_server.server_close()
        super().close()


def ok(value):
    return {"ok": True, "value": value}


def error(text):
    return {"ok": False, "value": text}


def active_window(display):
    out = display.run("xprop", "-root", "_NET_ACTIVE_WINDOW")
    match = re.search(r"window id # (0x[0-9a-f]+)", out)
    return int(match.group(1), 16) if match else None


def wm_state(display, window):
    return display.prop(window, "_NET_WM_STATE")


def queries_table(session, window):
    """(command, arguments, expected) rows, the expected values read from the
    X server now."""
    display = session.display
    x, y, width, height = display.geometry(window)
    left, right, top, bottom = display.frame_extents(window)
    display.run("xdotool", "mousemove", "123", "45", check_status=True)
    screen = {"width": SCREEN[0], "height": SCREEN[1]}
    return [
        ("plugin:window|title", {}, ok(TITLE)),
        ("plugin:window|inner_size", {}, ok({"width": width, "height": height})),
        ("plugin:window|outer_size", {}, ok({"width": width + left + right, "height": height + top + bottom})),
        ("plugin:window|inner_position", {}, ok({"x": x, "y": y})),
        ("plugin:window|outer_position", {}, ok({"x": x - left, "y": y - top})),
        ("plugin:window|scale_factor", {}, ok(1)),
        ("plugin:window|is_visible", {}, ok(True)),
        ("plugin:window|is_decorated", {}, ok(True)),
        ("plugin:window|is_resizable", {}, ok(True)),
        ("plugin:window|is_maximized", {}, ok("_NET_WM_STATE_MAXIMIZED_HORZ" in wm_state(display, window))),
        ("plugin:window|is_minimized", {}, ok(False)),
        ("plugin:window|is_fullscreen", {}, ok(False)),
        ("plugin:window|is_focused", {}, ok(active_window(display) == window)),
        ("plugin:window|is_maximizable", {}, ok(True)),
        ("plugin:window|is_minimizable", {}, ok(True)),
        ("plugin:window|is_closable", {}, ok(True)),
        ("plugin:window|is_enabled", {}, ok(True)),
        ("plugin:window|is_always_on_top", {}, ok("_NET_WM_STATE_ABOVE" in wm_state(display, window))),
        ("plugin:window|theme", {}, ok("light")),
        ("plugin:window|cursor_position", {}, ok({"x": 123, "y": 45})),
        ("plugin:window|get_all_windows", {}, ok(["main"])),
        ("plugin:window|title", {"label": "nowhere"}, error("window `nowhere` not found")),
        ("plugin:window|activity_name", {}, error("Command activity_name belongs to mobile platforms; "
                                                  "a desktop window has none")),
        ("plugin:window|scene_identifier", {}, error("Command scene_identifier belongs to mobile platforms; "
                                                     "a desktop window has none")),
        ("plugin:window|monitor_from_point", {"x": -10, "y": -10}, ok(None)),
        ("plugin:window|monitor_from_point", {"x": "1"}, error("Command monitor_from_point needs the argument x, "
                                                               "a number")),
        ("plugin:webview|get_all_webviews", {}, ok([{"label": "main", "window_label": "main"}])),
        ("plugin:webview|webview_size", {}, ok({"width": width, "height": height})),
        ("plugin:webview|webview_position", {}, ok({"x": 0, "y": 0})),
        ("plugin:resources|close", {"id": 1}, error("resource 1 not found")),
        ("plugin:path|resolve_directory", {"directory": "app_data", "path": "db"},
         ok(str(session.data_home / IDENTIFIER / "db"))),
        ("plugin:path|resolve_directory", {"directory": "app_data", "path": "../x"},
         error("the path `../x` leaves the folder app_data")),
        ("plugin:path|resolve", {"paths": ["/a/b", "../c", "./d"]}, ok("/a/c/d")),
        ("plugin:path|resolve_directory", {"directory": "nowhere"}, error(UNKNOWN_DIRECTORY)),
        ("plugin:app|name", {}, ok(TITLE)),
    ], screen


def check_rows(session, rows):
    results = session.steps([{"invoke": command, "args": args} for command, args, _ in rows])
    problems = ["%s %s: got %s, want %s" % (command, json.dumps(args), json.dumps(got, ensure_ascii=False),
                                            json.dumps(want, ensure_ascii=False))
                for (command, args, want), got in zip(rows, results) if got != want]
    check(not problems, "\n  " + "\n  ".join(problems))


def new_windows_of(session, program, name_pattern, before=()):
    out = session.display.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid),
                              "--name", name_pattern)
    return [int(w) for w in out.split() if int(w) not in before]


def test_queries(session, program, window):
    rows, screen = queries_table(session, window)
    check_rows(session, rows)
    # The one monitor is Xvfb's screen.
    monitors = session.call("plugin:window|available_monitors")
    check(monitors["ok"] and len(monitors["value"]) == 1, "available_monitors: %s" % monitors)
    only = monitors["value"][0]
    check(only["size"] == screen and only["position"] == {"x": 0, "y": 0} and only["scale_factor"] == 1,
          "the monitor is not the %dx%d screen: %s" % (SCREEN[0], SCREEN[1], only))
    for command, args in (("plugin:window|primary_monitor", {}), ("plugin:window|current_monitor", {}),
                          ("plugin:window|monitor_from_point", {"x": 10, "y": 10})):
        got = session.call(command, args)
        check(got == ok(only), "%s: %s, want %s" % (command, got, only))


def test_resize_and_listener(session, program, window):
    check(session.steps([{"listen": "window:resized"}]) == [ok(None)], "listen for window:resized failed")
    session.display.run("xdotool", "windowsize", str(window), "1000", "700", check_status=True)
    wait_until(lambda: session.display.geometry(window)[2:] == (1000, 700), 10, "the window to be 1000x700")
    got = session.call("plugin:window|inner_size")
    check(got == ok({"width": 1000, "height": 700}), "inner_size after an outside resize: %s" % got)
    heard = session.wait_for(lambda r: r.get("event") == "heard" and r.get("name") == "window:resized"
                             and r.get("payload", {}).get("width") == 1000, "a window:resized event of 1000x700")
    check(heard[-1]["payload"] == {"label": "main", "width": 1000, "height": 700},
          "window:resized payload: %s" % heard[-1]["payload"])


def test_maximize(session, program, window):
    for want in (True, False):
        check(session.call("plugin:window|internal_toggle_maximize") == ok(None), "internal_toggle_maximize failed")
        wait_until(lambda: ("_NET_WM_STATE_MAXIMIZED_HORZ" in wm_state(session.display, window)) == want, 10,
                   "the window manager to %s the window" % ("maximise" if want else "restore"))
        got = wait_until(lambda: session.call("plugin:window|is_maximized") == ok(want) or None, 10,
                         "is_maximized to be %s" % want)
        check(got, "is_maximized")
    _, _, width, _ = session.display.geometry(window)
    check(width < SCREEN[0], "the window is still as wide as the screen after the second toggle")


def test_theme(session, program, window):
    check(session.steps([{"listen": "window:theme_changed"}, {"listen_app": "app:theme_changed"}]) == [ok(None)] * 2,
          "listen for theme changes failed")
    session.set_theme("Adwaita-dark")
    wait_until(lambda: session.call("plugin:window|theme") == ok("dark"), 15, "the theme query to answer dark")
    heard = session.wait_for(lambda r: r.get("event") == "heard" and r.get("name") == "window:theme_changed",
                             "a window:theme_changed event")
    check(heard[-1]["payload"] == {"label": "main", "theme": "dark"}, "theme event: %s" % heard[-1]["payload"])
    heard = session.wait_for(lambda r: r.get("event") == "heard" and r.get("name") == "app:theme_changed",
                             "an app:theme_changed event")
    check([r["payload"] for r in heard] == [{"theme": "dark"}], "app theme events: %s" % heard)
    # Once removed, the application listener hears the change back no more.
    check(session.steps([{"unlisten": "app:theme_changed"}]) == [ok(None)], "remove_listener failed")
    session.set_theme("Adwaita")
    wait_until(lambda: session.call("plugin:window|theme") == ok("light"), 15, "the theme query to answer light")
    session.wait_for(lambda r: r.get("event") == "heard" and r.get("name") == "window:theme_changed"
                     and r["payload"].get("theme") == "light", "window:theme_changed back to light")
    check(len(session.heard("page", "app:theme_changed")) == 1, "a removed app listener heard the change back")


def test_print(session, program, window):
    before = new_windows_of(session, program, ".")
    check(session.call("plugin:webview|print") == ok(None), "print did not resolve")
    dialogs = wait_until(lambda: new_windows_of(session, program, "^Print$", before), 15, "a print dialog")
    session.display.run("xdotool", "windowactivate", "--sync", str(dialogs[0]))
    session.display.run("xdotool", "key", "--clearmodifiers", "Escape")
    wait_until(lambda: not new_windows_of(session, program, "^Print$", before), 15, "the print dialog to close")
    # The page goes on being served once the dialog is closed.
    check(session.call("plugin:app|name") == ok(TITLE), "the bridge after the print dialog")


def test_devtools(session, program, window):
    before = new_windows_of(session, program, ".")
    check(session.call("plugin:webview|internal_toggle_devtools") == ok(True), "devtools did not open")
    inspector = wait_until(lambda: new_windows_of(session, program, "Inspector", before), 20, "an inspector window")
    check(session.call("plugin:webview|internal_toggle_devtools") == ok(False), "devtools did not close")
    wait_until(lambda: not new_windows_of(session, program, "Inspector", before), 20, "the inspector to close")
    check(inspector, "inspector")


def test_events_between_documents(session, program, window):
    listened = {r["where"]: r for r in session.wait_for(lambda r: r.get("event") == "frame-listen"
                                                        and r.get("where") in ("same-frame", "foreign-frame"),
                                                        "both frames to try to listen")}
    check(listened.get("same-frame", {}).get("ok") is True, "the same-origin frame could not listen: %s"
          % listened.get("same-frame"))
    check(listened.get("foreign-frame") == {"event": "frame-listen", "where": "foreign-frame", "ok": False,
                                            "value": "Command plugin:event|listen not allowed by ACL"},
          "the foreign frame's listen: %s" % listened.get("foreign-frame"))
    results = session.steps([{"listen": "ping"}, {"invoke": "plugin:event|emit", "args": {"event": "ping",
                                                                                          "payload": {"n": 1}}}])
    check(results == [ok(None), ok(2)], "emit from the page reached %s listeners, want 2 (page, same-origin frame)"
          % results)
    for where in ("page", "same-frame"):
        session.wait_for(lambda r: r.get("event") == "heard" and r.get("where") == where and r.get("name") == "ping"
                         and r.get("payload") == {"n": 1}, "ping to reach %s" % where)
    time.sleep(1)
    check(not session.heard("foreign-frame", "ping"), "the foreign frame heard ping")

    # Without the page's own listener, only the frame's is left.
    check(session.steps([{"unlisten": "ping"}, {"invoke": "plugin:event|emit", "args": {"event": "ping"}}])
          == [ok(None), ok(1)], "emit after unlisten")
    check(session.steps([{"listen": "ping"}]) == [ok(None)], "listen again")

    # emit_to a label that no listener filters on still reaches the page's
    # unfiltered listeners; a bad name is an error, not a crash.
    check(session.call("plugin:event|emit_to", {"target": "main", "event": "ping", "payload": 2}) == ok(2),
          "emit_to main")
    check(session.call("plugin:event|emit", {"event": "no spaces", "payload": 1}) ==
          error("the event name may hold only ASCII letters, digits and the characters - / : _"), "bad event name")

    # After a navigation, the old page's and frames' listeners are gone: the
    # new page's own listener is the only one an emit reaches.
    session.steps([{"navigate": session.origin + "/second.html"}])
    session.wait_for(lambda r: r.get("event") == "loaded" and r.get("where") == "second"
                     and r.get("run") == session.run_name, "the second page")
    results = session.steps([{"listen": "ping"}, {"invoke": "plugin:event|emit", "args": {"event": "ping",
                                                                                          "payload": {"n": 3}}}],
                            where="second")
    check(results == [ok(None), ok(1)], "after the navigation, emit reached %s listeners, want 1" % results)
    session.wait_for(lambda r: r.get("event") == "heard" and r.get("where") == "second"
                     and r.get("payload") == {"n": 3}, "ping on the second page")


def test_scale_two(session):
    program, window = session.start_run("scale2", env={"GDK_SCALE": "2"})
    _, _, width, height = session.display.geometry(window)
    results = session.steps([{"invoke": "plugin:window|scale_factor"}, {"invoke": "plugin:window|inner_size"}])
    check(results == [ok(2), ok({"width": width, "height": height})],
          "at GDK_SCALE=2: %s, want scale 2 and %dx%d" % (results, width, height))
    program.kill()


def run_all(session):
    program, window = session.start_run("main")
    for test in (test_queries, test_resize_and_listener, test_maximize, test_theme, test_print, test_devtools,
                 test_events_between_documents):
        test(session, program, window)
        check(program.process.poll() is None, "the program ended after %s; stderr:\n%s"
              % (test.__name__, program.stderr()))
    program.kill()
    test_scale_two(session)
    path = session.artifact("modules-answers.json")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(session.answers, ensure_ascii=False, indent=1))


def main():
    args = harness.argument_parser().parse_args()
    return harness.run_session("modules", ModulesSession(args.work, args.port), run_all)


if __name__ == "__main__":
    sys.exit(main())
