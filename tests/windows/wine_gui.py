#!/usr/bin/env python3
"""Runs one check of the Windows build under Wine, on an Xvfb display of its own.

Usage: wine_gui.py --artifacts DIR --name NAME CASE [options] [-- PROGRAM-ARGS]

Cases:
  icon    --probe EXE (--png FILE | --absent | --mask-picture)
                                                the default window icon, read back
  thread  --probe EXE                           the context thread's stack and name
  opener  --probe EXE --capture EXE             ShellExecuteExW hands URLs on unchanged
  dialog  --program EXE --dismiss KEY [--click-link --capture EXE] [--runtime-version V] [--reader EXE]
          --stderr REGEX
                                                the missing-runtime dialog and the exit
                                                KEY is a key or click-ok (after the link has
                                                started a program, Wine sends it no more keys)
  fatal   --program EXE --stderr REGEX          a start-up failure: one line, status 101
  window  --probe EXE --scale PERCENT           the window over a fake engine, with the
                                                runtime's registry value present
  menus   --probe EXE                           the menu module through that window: a bar,
                                                its accelerator, a popup picked with keys
  modules --probe EXE                           the command modules through that window

Programs run through $MIRODEL_WINE_RUN, in $WINEPREFIX when it is set (the
test run's fresh prefix), else in the build tree's prefix next to DIR.
"""

import argparse
import contextlib
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
from harness import Failure, check, start_xvfb  # noqa: E402
from harness import wait_until as wait_for  # noqa: E402

DOWNLOAD_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
DIALOG_CONTROLS = [
    "Static\t",  # the error icon
    "SysLink\tCould not find the WebView2 Runtime.\\n\\nMake sure it is installed or download it from "
    f'<a href="{DOWNLOAD_PAGE}">{DOWNLOAD_PAGE}</a>\\n\\n'
    "You may have it installed on another user account, but it is not available for this one.",
    "Button\tOK",
]
RUNTIME_CLIENT = "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
# Room for the window at 150 % with its frame.
SCREEN = (2560, 1600)


class Display:
    """The run's display when tools/test-windows made one (DISPLAY in :60 to
    :69), else an Xvfb server of its own on the first free one of those.

    Wine's desktop belongs to the prefix's first window-making process and
    keeps that process's display, so all tests of a run share one display
    when they can."""

    def __enter__(self):
        self.server = None
        shared = os.environ.get("DISPLAY", "")
        self.shared = bool(re.fullmatch(r":6[0-9]", shared)) and pathlib.Path(f"/tmp/.X11-unix/X{shared[1:]}").exists()
        self.name = shared if self.shared else self.start()
        root = subprocess.run(["xwininfo", "-root"], env={**os.environ, "DISPLAY": self.name},
                              capture_output=True, text=True, timeout=30).stdout
        self.size = (int(re.search(r"Width: (\d+)", root).group(1)), int(re.search(r"Height: (\d+)", root).group(1)))
        return self

    def start(self):
        self.server, name = start_xvfb(f"{SCREEN[0]}x{SCREEN[1]}x24", 60, 69)
        return name

    def __exit__(self, *_):
        if self.server:
            self.server.terminate()
            self.server.wait()


class Wine:
    def __init__(self, artifacts, display):
        self.run_script = os.environ["MIRODEL_WINE_RUN"]
        self.env = dict(os.environ)
        self.env.setdefault("WINEPREFIX", str(pathlib.Path(artifacts).resolve().parent / "wine-prefix"))
        self.env["DISPLAY"] = display.name
        self.env.pop("WAYLAND_DISPLAY", None)

    def run(self, *args, timeout=120):
        return subprocess.run([self.run_script, *args], env=self.env, capture_output=True, timeout=timeout)

    def start(self, *args):
        return subprocess.Popen([self.run_script, *args], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def reg_set_default(self, key, value):
        done = self.run("reg", "add", key, "/ve", "/d", value, "/f")
        check(done.returncode == 0, f"reg add {key} failed: {done.stderr!r}")

    def reg_delete(self, key):
        self.run("reg", "delete", key, "/f")


def windows_path(path):
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display.name},
                          capture_output=True, text=True, timeout=30)


def press(display, window, key):
    # Bare Xvfb has no window manager to give a new window the focus.
    xdotool(display, "windowfocus", "--sync", window)
    time.sleep(0.2)
    xdotool(display, "key", key)


def visible_windows(display):
    """Names of the mapped top-level windows that carry a name."""
    found = xdotool(display, "search", "--onlyvisible", "--name", ".")
    names = []
    for window in found.stdout.split():
        name = xdotool(display, "getwindowname", window).stdout.rstrip("\n")
        names.append((window, name))
    return names


def window_named(display, name):
    for window, title in visible_windows(display):
        if title == name:
            return window
    return None


def screenshot(display, path, window="root"):
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-display", display.name, "-window", window, str(path)], check=True, timeout=30)


def screen_pixels(display):
    """The whole screen as RGB bytes, rows from the top."""
    shot = subprocess.run(["import", "-display", display.name, "-window", "root", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True, timeout=30).stdout
    check(len(shot) == display.size[0] * display.size[1] * 3, f"screenshot has {len(shot)} bytes")
    return shot


def window_geometry(display, window):
    shell = xdotool(display, "getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def decode_png(path):
    """RGBA rows of an 8-bit, colour type 6, non-interlaced PNG."""
    data = pathlib.Path(path).read_bytes()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    offset, idat, header = 8, b"", None
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check((depth, colour, interlace) == (8, 6, 0), f"{path}: unexpected PNG format {header}")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def register_capture(wine, schemes, capture):
    command = f'"{windows_path(capture)}" "%1"'
    for scheme in schemes:
        wine.reg_set_default(f"HKLM\\Software\\Classes\\{scheme}\\shell\\open\\command", command)


def read_capture(path):
    if not path.exists():
        return []
    return [line.split("\t") for line in path.read_text(encoding="utf-8").splitlines()]


# ---- cases ----

def run_case(name, artifacts, case):
    """Runs case(wine, display) on a display of its own; prints ok or FAIL and
    returns the exit status."""
    try:
        with Display() as display:
            case(Wine(artifacts, display), display)
    except Failure as failure:
        print(f"FAIL {name}: {failure}")
        return 1
    print(f"ok {name}")
    return 0


def case_icon(args, wine, display):
    run = wine.run(args.probe)
    check(run.returncode == 0, f"probe exit status {run.returncode}: {run.stderr!r}")
    lines = run.stdout.decode().split()
    if args.absent:
        check(lines == ["absent"], f"want no icon, got {run.stdout[:80]!r}")
        return
    check(len(lines) >= 2 and lines[:2] == ["32", "32"], f"want a 32x32 icon, got {run.stdout[:80]!r}")
    got = [bytes.fromhex(row) for row in lines[2:]]
    if args.mask_picture:
        # make_mask_icon.py's square, opaque by the mask; the rest transparent.
        def want_pixel(x, y):
            if 8 <= x < 24 and 8 <= y < 24:
                return bytes([(x - 8) * 16 + 15, (y - 8) * 16, 0x40, 255])
            return bytes(4)
        check(len(got) == 32, f"probe printed {len(got)} rows")
        differing = [(x, y, got[y][x * 4:x * 4 + 4].hex()) for y in range(32) for x in range(32)
                     if got[y][x * 4:x * 4 + 4] != want_pixel(x, y)]
        check(not differing, f"{len(differing)} pixels differ, first (x, y, got): {differing[:5]}")
        return
    width, height, want = decode_png(args.png)
    check((width, height) == (32, 32), f"{args.png} is {width}x{height}")
    check(len(got) == 32, f"probe printed {len(got)} rows")
    differing = [(x, y, got[y][x * 4:x * 4 + 4].hex(), want[y][x * 4:x * 4 + 4].hex())
                 for y in range(32) for x in range(32) if got[y][x * 4:x * 4 + 4] != want[y][x * 4:x * 4 + 4]]
    check(not differing, f"{len(differing)} pixels differ from the PNG, first (x, y, got, want): {differing[:5]}")
    # The image is not trivially uniform: a blank icon would also match a blank PNG.
    check(len({row[i:i + 4] for row in got for i in range(0, 128, 4)}) > 20, "the icon has almost no colours")


def case_thread(args, wine, display):
    run = wine.run(args.probe)
    check(run.returncode == 0, f"probe exit status {run.returncode}: {run.stderr!r}")
    lines = run.stdout.decode().splitlines()
    check("stack 8388608" in lines, f"want an 8 MiB stack reservation, got {lines}")
    check("name create-context" in lines, f"want the thread named create-context, got {lines}")
    check("touched 7340032" in lines, f"7 MiB of the stack were not usable: {lines}")
    check("ran ok" in lines, f"the thread did not run: {lines}")
    refused = [line for line in lines if line.startswith("refused ")]
    check(len(refused) == 1 and refused[0] not in ("refused no", "refused "),
          f"an impossible stack must fail with the system's text, got {refused}")
    check("ran the impossible" not in lines, "the impossible thread ran")


def case_opener(args, wine, display):
    capture_file = pathlib.Path(args.artifacts) / f"{args.name}-capture.txt"
    capture_file.unlink(missing_ok=True)
    wine.env["MIRODEL_CAPTURE_FILE"] = windows_path(capture_file)
    register_capture(wine, ["https", "mailto", "tel"], args.capture)
    urls = [
        "https://user:pw@Example.test/a?b#c",
        "mailto:someone@example.test?subject=Fahrplan%20%E3%83%8F%E3%83%AB&body=a%20b",
        "tel:+81-3-1234-5678",
    ]
    run = wine.run(args.probe, *urls)
    check(run.returncode == 0, f"probe exit status {run.returncode}: {run.stderr!r}")
    check(run.stdout.decode().splitlines() == ["ok"] * 3, f"want three successes, got {run.stdout!r}")
    # The handlers start after ShellExecuteExW has returned.
    got = wait_for(lambda: (lambda c: c if len(c) >= 3 else None)(read_capture(capture_file)), 60,
                   "three captured URLs")
    check(sorted(got) == sorted([["1", url] for url in urls]),
          f"the handlers got {got}, want each URL as the one argument, unchanged")

    # A scheme without a handler: Wine shows its own message box, then the
    # call fails, and the opener returns the system's text.
    probe = wine.start(args.probe, "mirodel-unhandled:anything")
    box = wait_for(lambda: window_named(display, "Error") or probe.poll() is not None, 60, "the system's error box")
    if box is not True:
        press(display, box, "Return")
    out, err = probe.communicate(timeout=60)
    line = out.decode().strip()
    check(line.startswith("error: ") and line not in ("error: ", "error: Success.") and "0x" not in line,
          f"want the system's error text, got {out!r} {err!r}")


def case_dialog(args, wine, display):
    artifacts = pathlib.Path(args.artifacts)
    capture_file = artifacts / f"{args.name}-capture.txt"
    if args.click_link:
        capture_file.unlink(missing_ok=True)
        wine.env["MIRODEL_CAPTURE_FILE"] = windows_path(capture_file)
        register_capture(wine, ["https"], args.capture)
    runtime_key = "HKLM\\" + RUNTIME_CLIENT
    if args.runtime_version is not None:
        # A client key whose version says "not installed".
        done = wine.run("reg", "add", runtime_key, "/v", "pv", "/d", args.runtime_version, "/f")
        check(done.returncode == 0, f"reg add failed: {done.stderr!r}")
    program = wine.start(args.program, *args.program_args)
    try:
        dialog = wait_for(lambda: window_named(display, "Error") or program.poll() is not None, 90,
                          "the missing-runtime dialog")
        if dialog is True:
            raise Failure(f"the program ended with status {program.returncode} before any dialog: "
                          f"{program.stderr.read()!r}")
        time.sleep(0.5)  # let it finish painting
        screenshot(display, artifacts / f"{args.name}.png")
        screenshot(display, artifacts / f"{args.name}-dialog.png", dialog)
        others = [name for _, name in visible_windows(display) if name != "Error"]
        check(not others, f"windows other than the dialog are open: {others}")
        if args.reader:
            # The dialog's controls as Windows sees them: the icon, the text
            # with its link, and the one button.
            read = wine.run(args.reader, timeout=60)
            controls = read.stdout.decode("utf-8", "replace").splitlines()
            check(controls == DIALOG_CONTROLS, f"dialog controls {controls}, want {DIALOG_CONTROLS}")

        if args.click_link:
            x0, y0, width, height = window_geometry(display, dialog)
            pixels = screen_pixels(display)
            stride = display.size[0]
            link = [(x, y) for y in range(y0, min(y0 + height, display.size[1]))
                    for x in range(x0, min(x0 + width, stride))
                    if (lambda r, g, b: b >= 150 and r <= 60 and b - g >= 60)(*pixels[(y * stride + x) * 3:(y * stride + x) * 3 + 3])]
            check(len(link) > 30, f"no link-coloured text in the dialog ({len(link)} pixels)")
            x = sorted(p[0] for p in link)[len(link) // 2]
            y = sorted(p[1] for p in link)[len(link) // 2]
            xdotool(display, "mousemove", str(x), str(y), "click", "1")
            got = wait_for(lambda: read_capture(capture_file), 60, "the link reaching the handler")
            check(got == [["1", DOWNLOAD_PAGE]], f"the handler got {got}, want the download page once")
            time.sleep(0.5)
            check(program.poll() is None and window_named(display, "Error"), "the dialog closed on the link click")

        if args.dismiss == "click-ok":
            # The one button sits in the dialog's bottom right corner.
            x0, y0, width, height = window_geometry(display, dialog)
            xdotool(display, "mousemove", str(x0 + width - 40), str(y0 + height - 16), "click", "1")
        else:
            press(display, dialog, args.dismiss)
        try:
            out, err = program.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure(f"the dialog did not go away on {args.dismiss}")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        if args.runtime_version is not None:
            wine.run("reg", "delete", runtime_key, "/f")
    check(program.returncode == 101, f"exit status {program.returncode}, want 101")
    lines = err.decode("utf-8", "replace").splitlines()
    check(len(lines) == 1 and re.fullmatch(args.stderr, lines[0]), f"standard error {lines!r}, want one line "
          f"matching {args.stderr!r}")
    check(not out, f"unexpected standard output {out[:200]!r}")
    time.sleep(0.3)
    left = visible_windows(display)
    check(not left, f"windows left after the exit: {left}")


def case_fatal(args, wine, display):
    run = wine.run(args.program, timeout=90)
    lines = run.stderr.decode("utf-8", "replace").splitlines()
    check(run.returncode == 101, f"exit status {run.returncode}, want 101 (stderr {lines!r})")
    check(len(lines) == 1 and re.fullmatch(args.stderr, lines[0]),
          f"standard error {lines!r}, want one line matching {args.stderr!r}")
    check(not run.stdout, f"unexpected standard output {run.stdout[:200]!r}")
    left = visible_windows(display)
    check(not left, f"windows left after the exit: {left}")


def probe_lines(run):
    """The lines a probe printed, shown; the probe must have ended with status 0."""
    lines = run.stdout.decode("utf-8", "replace").splitlines()
    print("\n".join(lines))
    check(run.returncode == 0, f"exit status {run.returncode}, want 0 after the window closed: {run.stderr!r}")
    return lines


@contextlib.contextmanager
def runtime_registered(wine):
    """The prefix says a WebView2 runtime is installed while the block runs,
    so that the window code reaches its (fake) engine."""
    runtime_key = "HKCU\\" + RUNTIME_CLIENT
    done = wine.run("reg", "add", runtime_key, "/v", "pv", "/d", "120.0.2210.91", "/f")
    check(done.returncode == 0, f"reg add failed: {done.stderr!r}")
    try:
        yield
    finally:
        wine.run("reg", "delete", runtime_key, "/f")


def case_window(args, wine, display):
    # Window sizes are limited by the desktop, which Wine made for the first
    # program of the prefix, on that program's display (or none).
    check(display.shared, "the window checks need the run's one display: run them through tools/test-windows")
    scale = args.scale / 100
    desktop_key = "HKCU\\Control Panel\\Desktop"
    with runtime_registered(wine):
        if args.scale != 100:
            dpi = str(round(96 * scale))
            done = wine.run("reg", "add", desktop_key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi, "/f")
            check(done.returncode == 0, f"reg add failed: {done.stderr!r}")
        try:
            run = wine.run(args.probe, timeout=90)
        finally:
            if args.scale != 100:
                wine.run("reg", "delete", desktop_key, "/v", "LogPixels", "/f")
    lines = probe_lines(run)

    def value(prefix):
        found = [line[len(prefix) + 1:] for line in lines if line.startswith(prefix + " ")]
        check(len(found) == 1, f"no single '{prefix}' line in {lines}")
        return found[0]

    width, height = round(1280 * scale), round(800 * scale)
    check(value("client") == f"{width} {height}", f"inner size {value('client')}, want {width} {height}")
    min_width, min_height = round(800 * scale), round(600 * scale)
    check(value("minimum") == f"{min_width} {min_height}",
          f"minimum inner size {value('minimum')}, want {min_width} {min_height}")
    dx, dy = (int(n) for n in value("centre offset").split())
    check(abs(dx) <= 1 and abs(dy) <= 1, f"the window is {dx}, {dy} px off the work area's centre")
    check(value("title") == "ハルモリ", f"title {value('title')!r}")
    check(value("visible") == "yes" and value("resizable") == "yes", "the window is hidden or not resizable")
    check(value("icon") == "yes", "the window has no icon")
    check(value("profile").lower().endswith("\\appdata\\local\\com.mirodel.desktop"),
          f"profile folder {value('profile')!r}")
    check(value("navigate") == "https://booking.example.test/", f"navigated to {value('navigate')!r}")
    check(int(value("scripts")) >= 1, "no document-start script (the bridge's) was added")
    check(value("handler calls inside the event") == "0", "the new-window handler ran inside the engine's event")
    new_windows = [line for line in lines if line.startswith("new window ")]
    check(new_windows == ["new window outside the engine event: https://example.test/a%20b?q#f"],
          f"new-window handler calls {new_windows}, want the parsed URL once (the unparsable one refused)")


def case_menus(args, wine, display):
    """The menu module through the Win32 window: a bar and its accelerator, a
    popup and a pick, each activation carried back to the page by its poll; a
    predefined copy item picked from a popup reaches the engine's editing command."""
    with runtime_registered(wine):
        lines = probe_lines(wine.run(args.probe, timeout=90))

    def numbers(prefix):
        found = [line[len(prefix) + 1:] for line in lines if line.startswith(prefix + " ")]
        check(len(found) == 1, f"no single '{prefix}' line in {lines}")
        return [int(n) for n in found[0].split()]

    refused = [line for line in lines if line.startswith("answer ") and line.split(" ", 3)[2] != "200"]
    check(not refused, f"page calls refused: {refused}")
    # client width and height, then the outer ones
    before, after = numbers("before"), numbers("after")
    bar = before[1] - after[1]
    check(after[0] == before[0] and 10 <= bar <= 60, f"the client area went from {before[:2]} to {after[:2]}")
    check(after[2:] == before[2:], f"the outer size changed with the bar: {before[2:]} to {after[2:]}")
    check("bar item &Refresh\tCtrl+Shift+K" in lines, f"the bar's item does not show its accelerator: {lines}")
    popups = [line for line in lines if line.startswith("popup at ")]
    check(len(popups) == 2, f"want two popups, the page's and the editing menu: {lines}")
    x, y = (int(n) for n in popups[0].split()[2:])
    check(abs(x - 200) <= 1 and abs(y - 120) <= 1, f"the popup is at {x}, {y} in the client area, want 200, 120")
    heard = [(item["handler"], item["payload"])
             for line in lines if line.startswith("answer plugin:channel|fetch 200 ")
             for item in json.loads(line.split(" ", 3)[3])["items"]]
    check(heard == [(1, {"id": "refresh", "rid": 3}), (2, {"id": "flag", "rid": 6, "checked": True})],
          f"the page heard {heard}, want the accelerator's item, then the picked check item, checked")
    editing = [line for line in lines if line.startswith("editing ")]
    check(editing == ["editing copy"], f"the picked copy item gave the engine {editing}, want one copy command")


def case_modules(args, wine, display):
    """The command modules through the Win32 window: each answer of the probe
    against what the X server shows of the same window and screen."""
    check(display.shared, "the modules checks need the run's one display: run them through tools/test-windows")
    runtime_key = "HKCU\\" + RUNTIME_CLIENT
    done = wine.run("reg", "add", runtime_key, "/v", "pv", "/d", "120.0.2210.91", "/f")
    check(done.returncode == 0, f"reg add failed: {done.stderr!r}")
    go = pathlib.Path(args.artifacts) / f"{args.name}.go"
    go.unlink(missing_ok=True)
    wine.env["MIRODEL_PROBE_GO"] = windows_path(go)
    xdotool(display, "mousemove", "123", "45")
    probe = wine.start(args.probe)
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(
        line.decode("utf-8", "replace").rstrip("\r\n") for line in probe.stdout), daemon=True)
    reader.start()
    answers = {}
    seen = [0]  # lines read into `answers` so far
    problems = []

    def phase(name):
        wait_for(lambda: f"phase {name}" in lines or probe.poll() is not None, 60, f"the probe's phase {name}")
        check(f"phase {name}" in lines, f"the probe ended before phase {name}: {lines}")
        end = lines.index(f"phase {name}")
        for line in lines[seen[0]:end]:
            if line.startswith("answer "):
                _, command, status, body = line.split(" ", 3)
                answers.setdefault(command, []).append((int(status), json.loads(body)))
        seen[0] = end + 1

    def answer(command, index=-1):
        got = answers.get(command)
        check(got, f"no answer to {command}: {lines}")
        return got[index]

    def expect(command, want, index=-1):
        got = answer(command, index)
        if got != (200, want):
            problems.append(f"{command}: {got}, want {want}")

    def go_on(name):
        answers.clear()
        go.write_text(name)

    try:
        phase("queries")
        window = window_named(display, "ハルモリ")
        check(window, f"no window titled ハルモリ: {visible_windows(display)}")
        x, y, width, height = window_geometry(display, window)
        screen = {"width": display.size[0], "height": display.size[1]}
        origin = {"x": 0, "y": 0}
        monitor = {"name": answer("plugin:window|primary_monitor")[1]["name"], "size": screen, "position": origin,
                   "work_area": answer("plugin:window|primary_monitor")[1]["work_area"], "scale_factor": 1}
        expect("plugin:window|title", "ハルモリ", 0)
        # Wine's X window is the client area; the frame is drawn around it.
        check((width, height) == (1280, 800), f"the X window is {width}x{height}, want 1280x800")
        expect("plugin:window|inner_size", {"width": width, "height": height})
        expect("plugin:window|inner_position", {"x": x, "y": y})
        expect("plugin:window|scale_factor", 1)
        for command, want in (("is_maximized", False), ("is_minimized", False), ("is_fullscreen", False),
                              ("is_visible", True), ("is_decorated", True), ("is_resizable", True),
                              ("is_maximizable", True), ("is_minimizable", True), ("is_closable", True),
                              ("is_enabled", True), ("is_always_on_top", False), ("theme", "light")):
            expect("plugin:window|" + command, want)
        expect("plugin:window|available_monitors", [monitor])
        expect("plugin:window|current_monitor", monitor)
        expect("plugin:window|monitor_from_point", monitor, 0)
        expect("plugin:window|monitor_from_point", None, 1)
        expect("plugin:window|cursor_position", {"x": 123, "y": 45})
        expect("plugin:window|get_all_windows", ["main"])
        if answer("plugin:window|title", 1) != (404, "window `side` not found"):
            problems.append(f"title of an unknown label: {answer('plugin:window|title', 1)}")
        expect("plugin:webview|webview_size", {"width": 1280, "height": 800})
        expect("plugin:webview|webview_position", origin)
        expect("plugin:webview|get_all_webviews", [{"label": "main", "window_label": "main"}])
        folder = answer("plugin:path|resolve_directory", 0)
        if folder[0] != 200 or not folder[1].lower().endswith("\\appdata\\roaming\\com.mirodel.desktop\\db"):
            problems.append(f"app_data/db: {folder}")
        outer_position = answer("plugin:window|outer_position")[1]
        outer_size = answer("plugin:window|outer_size")[1]
        check(outer_position["x"] <= x and outer_position["y"] <= y
              and outer_position["x"] + outer_size["width"] >= x + width
              and outer_position["y"] + outer_size["height"] >= y + height
              and outer_size["width"] > width and outer_size["height"] > height,
              f"the frame {outer_position} {outer_size} does not surround the client area at {x},{y} {width}x{height}")

        go_on("queries")
        phase("maximized")
        expect("plugin:window|internal_toggle_maximize", None)
        expect("plugin:window|is_maximized", True)
        # Wine asks a window manager to maximise the X window, and the run's
        # display has none: the Win32 window is the one that grows, to the
        # screen's width.
        check("placement maximized" in lines, f"the window is not maximised: {lines}")
        size = answer("plugin:window|inner_size")
        check(size[0] == 200 and size[1]["width"] == display.size[0] and size[1]["height"] > 800,
              f"maximised inner size {size}, want the screen's width {display.size[0]}")

        go_on("maximized")
        phase("restored")
        expect("plugin:window|is_maximized", False)
        check("placement normal" in lines, f"the window is not restored: {lines}")
        expect("plugin:webview|print", None)
        check("prints 1" in lines, f"the print did not reach the engine once: {lines}")
        expect("plugin:webview|internal_toggle_devtools", True)
        check("devtools 1" in lines, f"the developer tools were not asked of the engine once: {lines}")
        listened = answer("plugin:event|listen", 0)
        check(listened[0] == 200, f"listen: {listened}")
        expect("plugin:event|emit", 1)
        delivered = answer("plugin:channel|fetch")
        check(delivered[0] == 200 and [(i["event"], i["payload"]) for i in delivered[1]["items"]]
              == [("ping", {"n": 1})], f"the poll after the emit: {delivered}")

        go_on("restored")
        phase("resized")
        expect("plugin:window|inner_size", {"width": 1000, "height": 700})
        resized = answer("plugin:channel|fetch")
        check(resized[0] == 200 and [(i["event"], i["payload"]) for i in resized[1]["items"]]
              == [("window:resized", {"label": "main", "width": 1000, "height": 700})],
              f"the held poll after the resize: {resized}")
        go_on("resized")
        phase("done")
        go_on("done")
        check(probe.wait(30) == 0, f"exit status {probe.returncode}, want 0 after the window closed")
    finally:
        if probe.poll() is None:
            probe.kill()
        wine.run("reg", "delete", runtime_key, "/f")
        print("\n".join(lines))
    check(not problems, "\n  " + "\n  ".join(problems))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("case", choices=["icon", "thread", "opener", "dialog", "fatal", "window", "menus", "modules"])
    parser.add_argument("--scale", type=int, default=100)
    parser.add_argument("--probe")
    parser.add_argument("--program")
    parser.add_argument("--png")
    parser.add_argument("--absent", action="store_true")
    parser.add_argument("--mask-picture", action="store_true")
    parser.add_argument("--capture")
    parser.add_argument("--dismiss")
    parser.add_argument("--click-link", action="store_true")
    parser.add_argument("--runtime-version")
    parser.add_argument("--reader")
    parser.add_argument("--stderr")
    argv = sys.argv[1:]
    program_args = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)
    args.program_args = program_args
    pathlib.Path(args.artifacts).mkdir(parents=True, exist_ok=True)
    check(shutil.which("Xvfb") and shutil.which("xdotool") and shutil.which("import"),
          "needs Xvfb, xdotool and ImageMagick's import")
    case = globals()[f"case_{args.case}"]
    return run_case(args.name, args.artifacts, lambda wine, display: case(args, wine, display))


if __name__ == "__main__":
    sys.exit(main())
