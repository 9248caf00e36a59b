#!/usr/bin/env python3
"""End-to-end tests of the program, read from outside it: X properties and
geometry, what the page reports to the service, exit status and stderr.

    e2e_tests.py --work DIR --port N TEST
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

import harness
from harness import HERE, SCREEN, TITLE, Failure, Session, check, demo_service, wait_until

# The bridge's wire names, as the design fixes them.
BRIDGE_SCHEME = "mirodel-ipc"
BRIDGE_KEY_HEADER = "Mirodel-Bridge-Key"

# How long a page that must not load is given to load anyway.
QUIET_SECONDS = 8


def pages():
    def page(name):
        return harness.page(name, BRIDGE_SCHEME=BRIDGE_SCHEME, BRIDGE_KEY_HEADER=BRIDGE_KEY_HEADER)
    return {"/": page("index.html"), "/sandboxed.html": page("sandboxed.html")}


def close_and_expect_zero(session, program, window):
    display = session.display
    display.close_window(window)
    pressed = time.monotonic()
    deadline = pressed + 30
    while program.process.poll() is None:
        now = time.monotonic()
        still_shown = bool(display.windows_of(program.pid))
        if now > deadline:
            raise Failure("the program still runs 30 s after the close, %s; stderr:\n%s"
                          % ("its window still shown" if still_shown else "its window gone", program.stderr()))
        # A key press can be lost on a busy X server; a user would press again.
        if still_shown and now - pressed > 5:
            display.close_window(window)
            pressed = now
        time.sleep(0.1)
    status = program.process.returncode
    check(status == 0, "closing the window ended the program with status %s; stderr:\n%s"
          % (status, program.stderr()))


def pixel(path, x, y):
    out = subprocess.run(["convert", str(path), "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    return re.search(r"#([0-9A-Fa-f]{6})", out).group(1).upper()


def window_icon(display, window):
    """(width, height, ARGB pixels) of the first image in _NET_WM_ICON."""
    out = display.run("xprop", "-id", str(window), "-len", "16777216", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[-1])] if "=" in out else []
    check(len(numbers) > 2, "the window has no icon: %s" % out[:200])
    width, height = numbers[0], numbers[1]
    return width, height, numbers[2:2 + width * height]


def png_argb(path):
    rgba = subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2] for i in range(0, len(rgba), 4)]


def check_centred(display, window):
    """The window with its frame is centred on the screen, so the inner area's
    centre is off by no more than the frame's own size."""
    x, y, width, height = display.geometry(window)
    left, right, top, bottom = display.frame_extents(window)
    centre_x, centre_y = x + width / 2, y + height / 2
    check(abs(centre_x - SCREEN[0] / 2) <= (left + right) / 2 + 2 and
          abs(centre_y - SCREEN[1] / 2) <= (top + bottom) / 2 + 2,
          "inner area at %d,%d (%dx%d) is not centred on %dx%d (frame %s)"
          % (x, y, width, height, SCREEN[0], SCREEN[1], (left, right, top, bottom)))


def test_window(session):
    program = session.start()
    window = program.window()
    display = session.display

    name = display.prop(window, "_NET_WM_NAME")
    check(name.strip() == '_NET_WM_NAME(UTF8_STRING) = "%s"' % TITLE, "title: %r" % name)

    _, _, width, height = display.geometry(window)
    check((width, height) == (1280, 800), "inner area %dx%d, want 1280x800" % (width, height))
    check_centred(display, window)

    hints = display.prop(window, "WM_NORMAL_HINTS")
    check("program specified minimum size: 800 by 600" in hints, "WM_NORMAL_HINTS:\n" + hints)

    # The default icon is one of the program's icon images, pixel for pixel.
    icon_width, icon_height, icon = window_icon(display, window)
    artwork = HERE.parents[1] / "icons" / ("%dx%d.png" % (icon_width, icon_height))
    check(artwork.exists(), "an icon of %dx%d, which is none of the icon images" % (icon_width, icon_height))
    check(icon == png_argb(artwork), "the window icon differs from %s" % artwork.name)

    # The page has drawn itself: its banner at the top left of the window and
    # its background at the bottom right, so the web view fills the window.
    session.wait_for_report("stored")
    shot = session.artifact("window.png")

    def drawn(size, path):
        display.screenshot(window, path)
        return pixel(path, 10, 10) == "268BD2" and pixel(path, size[0] - 3, size[1] - 3) == "FDF6E3"
    wait_until(lambda: drawn((1280, 800), shot), 15, "the page's banner and background in a screenshot of the window")
    print("screenshot:", shot)

    # Asked for less than the minimum, the window manager keeps the minimum;
    # asked for more, it follows, so the first request did reach it, and the
    # web view follows the window.
    display.run("xdotool", "windowsize", str(window), "400", "300")
    time.sleep(1)
    _, _, width, height = display.geometry(window)
    check(width >= 800 and height >= 600, "resized below the minimum: %dx%d" % (width, height))
    display.run("xdotool", "windowsize", str(window), "1000", "700")
    wait_until(lambda: display.geometry(window)[2:] == (1000, 700), 10, "the window to become 1000x700")
    wait_until(lambda: drawn((1000, 700), session.artifact("window-1000x700.png")), 15, "the page to fill the window at 1000x700")

    close_and_expect_zero(session, program, window)


def test_scale(session):
    program = session.start(env={"GDK_SCALE": "2"})
    window = program.window()
    _, _, width, height = session.display.geometry(window)
    check((width, height) == (2560, 1600), "inner area %dx%d at scale 2, want 2560x1600" % (width, height))
    check_centred(session.display, window)
    hints = session.display.prop(window, "WM_NORMAL_HINTS")
    check("program specified minimum size: 1600 by 1200" in hints, "WM_NORMAL_HINTS at scale 2:\n" + hints)
    close_and_expect_zero(session, program, window)


def test_page_and_bridge(session):
    program = session.start()
    window = program.window()
    loaded = session.wait_for_report("loaded")[0]
    check(loaded["protocol"] == "https:" and loaded["href"] == session.origin + "/",
          "page address: %s" % loaded["href"])
    check(loaded["bridge"] == "object", "the page has no bridge object: %s" % loaded["bridge"])

    invoked = session.wait_for_report("invoke")[0]
    check(invoked == {"event": "invoke", "answered": True, "ok": True, "value": TITLE},
          "plugin:app|name from the service's page: %s" % invoked)
    # A command no grant covers is refused with the router's text.
    refused = session.wait_for_report("refused")[0]
    check(refused == {"event": "refused", "answered": True, "ok": False,
                      "value": "Command plugin:window|close not allowed by ACL"},
          "plugin:window|close from the service's page: %s" % refused)

    sandboxed = session.wait_for_report("sandboxed")[0]
    check(sandboxed == {"event": "sandboxed", "answered": True, "ok": False,
                        "value": "Origin header is not a valid URL"},
          "the sandboxed frame got %s" % sandboxed)

    wrong = session.wait_for_report("wrong-key")[0]
    check(not wrong["answered"], "a request with a wrong key was answered: %s" % wrong)
    stderr = program.stderr()
    mismatch = [line for line in stderr.splitlines() if "did not match" in line]
    check(len(mismatch) == 1, "want one stderr line about the key, got %d:\n%s" % (len(mismatch), stderr))
    check(wrong["key"] not in stderr, "stderr shows the wrong key")
    # The run's key is 64 hex digits; no run of 32 or more shows anywhere.
    check(not re.search(r"[0-9a-fA-F]{32}", stderr), "stderr shows something like a key:\n" + stderr)

    # The web process runs in the sandbox, whose launcher is our child.
    children = program.children()
    check("bwrap" in children, "no sandboxed web process among the children %s" % children)

    close_and_expect_zero(session, program, window)


def test_untrusted_certificate(session):
    """The service shows a certificate of another CA, made just now: the
    program trusts only the leaf it was built with, so no page loads."""
    program = session.start()
    window = program.window()
    time.sleep(QUIET_SECONDS)
    check(not session.service.requests, "a page was served over an untrusted certificate: %s"
          % session.service.requests)
    check(not session.service.reports, "the page ran: %s" % session.service.reports)
    close_and_expect_zero(session, program, window)


def test_profile(session):
    def loaded_state(program, count):
        report = session.wait_for_report("loaded", count)[count - 1]
        return report["cookie"], report["local"]

    first = session.start()
    window = first.window()
    state = loaded_state(first, 1)
    check(state == ("", None), "a fresh profile is not empty: %s" % (state,))
    session.wait_for_report("stored", 1)
    close_and_expect_zero(session, first, window)
    folder = session.profile_folder()
    check((folder / "cookies.sqlite").exists(), "no cookie store in %s" % folder)

    # A restart finds both; a second instance beside it uses the same profile.
    second = session.start()
    second_window = second.window()
    state = loaded_state(second, 2)
    check(state == ("e2e-cookie=kept", "kept"), "lost after a restart: %s" % (state,))
    third = session.start()
    third_window = third.window()
    check(third_window != second_window, "the second instance has no window of its own")
    state = loaded_state(third, 3)
    check(state == ("e2e-cookie=kept", "kept"), "the second instance sees another profile: %s" % (state,))
    session.wait_for_report("stored", 3)
    close_and_expect_zero(session, third, third_window)
    close_and_expect_zero(session, second, second_window)

    # Without the folder the page starts empty.
    subprocess.run(["rm", "-rf", str(folder)], check=True)
    fourth = session.start()
    fourth_window = fourth.window()
    state = loaded_state(fourth, 4)
    check(state == ("", None), "storage survived deleting %s: %s" % (folder, state))
    close_and_expect_zero(session, fourth, fourth_window)


def test_close(session):
    program = session.start()
    window = program.window()
    session.wait_for_report("loaded")
    close_and_expect_zero(session, program, window)
    check(not session.display.windows_of(program.pid), "a window outlived the program")


def test_setup_failure(session):
    program = session.start("mirodel-desktop-fault-setup")
    seen_window = False
    deadline = time.monotonic() + 30
    while program.process.poll() is None and time.monotonic() < deadline:
        seen_window = seen_window or bool(session.display.windows_of(program.pid))
        time.sleep(0.02)
    status = program.wait(5)
    stderr = program.stderr()
    check(status == 101, "status %s, want 101; stderr:\n%s" % (status, stderr))
    prefix = "Failed to setup app: error encountered during setup hook: "
    lines = [line for line in stderr.splitlines() if line.startswith(prefix)]
    check(len(lines) == 1 and len(lines[0]) > len(prefix), "stderr:\n" + stderr)
    check(not seen_window, "a window was mapped")
    check(not session.service.requests, "the page was requested: %s" % session.service.requests)


TESTS = {name[len("test_"):]: f for name, f in globals().items() if name.startswith("test_")}


def main():
    args = harness.argument_parser(TESTS).parse_args()
    cert_dir = None
    if args.test == "untrusted_certificate":
        cert_dir = demo_service.make_certificates(pathlib.Path(tempfile.mkdtemp(prefix="mirodel-e2e-ca-")))
    try:
        return harness.run_session(args.test, Session(args.work, args.port, pages(), cert_dir), TESTS[args.test])
    except Failure as failure:
        print("FAIL %s: %s" % (args.test, failure))
        return 1
    finally:
        if cert_dir:
            shutil.rmtree(cert_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
