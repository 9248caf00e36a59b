#!/usr/bin/env python3
"""Native menus and images, end to end.

The real program runs in Xvfb under openbox against the local HTTPS service.
The test serves the page its steps one by one (tests/e2e/pages/menus.html)
and reads what happened from outside: windows that the X server maps, their
geometry and pixels, and what the page reports. It checks that

  - an image decoded from PNG bytes and from a file has the pixels it was
    made of, and a truncated PNG is an error;
  - a context menu pops up where the page asked, and clicking its items
    sends the page their ids, a check item's state flipped first;
  - a menu bar takes its height from the web view and none from the window;
  - an accelerator of the menu bar fires its item;
  - a predefined item (select all) does its work in the page, unheard;

and it measures how long a popup takes from the page's call until the X
server maps the menu window.

    menus_test.py --work DIR --port N
"""

import json
import pathlib
import statistics
import struct
import sys
import threading
import time
import zlib

from Xlib import X
from Xlib import display as xdisplay

import harness
from harness import Failure, Session, check, wait_until
from e2e_tests import close_and_expect_zero

# The image of the round trip: 3 x 2 pixels, alpha included, rows top to bottom.
PIXELS = [
    (255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0),
    (10, 20, 30, 40), (255, 255, 255, 255), (0, 0, 0, 255),
]
WIDTH, HEIGHT = 3, 2
POPUP_RUNS = 10


def png(width, height, pixels):
    """An 8-bit RGBA PNG of `pixels`, written here so that the expected pixels
    do not come from any decoder."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(v for p in pixels[y * width:(y + 1) * width] for v in p) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class MapWatcher:
    """Records every window the X server maps or unmaps on the screen, with
    the wall-clock time at which the event arrived."""

    def __init__(self, display_name):
        self.events = []
        self.lock = threading.Lock()
        self.connection = xdisplay.Display(display_name)
        self.query = xdisplay.Display(display_name)
        self.type_atom = self.query.intern_atom("_NET_WM_WINDOW_TYPE")
        self.popup_menu_atom = self.query.intern_atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")
        root = self.connection.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.connection.sync()
        threading.Thread(target=self._run, name="map-watcher", daemon=True).start()

    def _run(self):
        while True:
            try:
                event = self.connection.next_event()
            except Exception:  # the X server has ended with the session
                return
            if event.type in (X.MapNotify, X.UnmapNotify):
                with self.lock:
                    self.events.append((time.time() * 1000.0, event.type, event.window.id,
                                        bool(getattr(event, "override", False))))

    def is_popup_menu(self, window):
        """Whether the window says it is a popup menu (GTK's menus do; the
        toolkit's other unmanaged windows do not)."""
        try:
            value = self.query.create_resource_object("window", window).get_full_property(self.type_atom, X.AnyPropertyType)
        except Exception:  # the window is gone already
            return False
        return value is not None and self.popup_menu_atom in value.value

    def popup_mapped_after(self, since_ms, timeout=10):
        """(time, window id) of the first popup menu window mapped after `since_ms`."""
        def found():
            with self.lock:
                mapped = [(at, window) for at, kind, window, override in self.events
                          if kind == X.MapNotify and override and at >= since_ms]
            for at, window in mapped:
                if self.is_popup_menu(window):
                    return at, window
            return None
        return wait_until(found, timeout, "a popup menu window to be mapped")

    def unmapped_after(self, window, since_ms, timeout=10):
        def found():
            with self.lock:
                return any(kind == X.UnmapNotify and w == window and at >= since_ms
                           for at, kind, w, _ in self.events)
        return wait_until(found, timeout, "the popup menu window to be unmapped")


class Driver:
    """Runs one step of JavaScript in the page and returns what it returned."""

    def __init__(self, session):
        self.session = session
        self.count = 0

    def step(self, source, timeout=30):
        self.count += 1
        n = self.count
        self.session.service.pages["/step-%d.js" % n] = ("text/javascript; charset=utf-8", source.encode())
        done = self.session.wait_for_report("step-done", count=n, timeout=timeout)
        value = [r for r in done if r["n"] == n][0]["value"]
        check(not (isinstance(value, dict) and "thrown" in value), "step %d threw: %s" % (n, value))
        return value


def callback_with(session, handler, item_id, after=0, timeout=15):
    """The first callback report to `handler` for the item `item_id`, after the
    first `after` callback reports."""
    def found():
        for report in session.reports("callback")[after:]:
            if report.get("handler") == handler and report.get("payload", {}).get("id") == item_id:
                return report
        return None
    return wait_until(found, timeout, "the page to hear item %r on handler %d (callbacks so far: %s)"
                      % (item_id, handler, json.dumps(session.reports("callback"))))


def item_centre(display, popup, index, count):
    """Where a person clicks the item `index` of a popup holding `count` items."""
    x, y, width, height = display.geometry(popup)
    return x + width // 2, y + (height * (2 * index + 1)) // (2 * count)


def test_images(session, driver, image_file):
    flat = [v for p in PIXELS for v in p]
    got = driver.step("""
        const read = async (path) => Array.from(new Uint8Array(await (await fetch(path)).arrayBuffer()));
        const made = await call('plugin:image|from_bytes', {bytes: await read('/fixtures/sample.png')});
        if (!made.ok) return {made};
        const fromFile = await call('plugin:image|from_path', {path: %s});
        return {
          made,
          size: await call('plugin:image|size', {rid: made.value}),
          rgba: await call('plugin:image|rgba', {rid: made.value}),
          fileRgba: fromFile.ok ? await call('plugin:image|rgba', {rid: fromFile.value}) : fromFile,
          corrupt: await call('plugin:image|from_bytes', {bytes: await read('/fixtures/corrupt.png')}),
        };
    """ % json.dumps(str(image_file)))
    check(got["made"]["ok"], "from_bytes of a PNG failed: %s" % got["made"])
    check(got["size"] == {"ok": True, "value": {"width": WIDTH, "height": HEIGHT}}, "size: %s" % got["size"])
    check(got["rgba"] == {"ok": True, "value": flat}, "rgba of the PNG: %s, want %s" % (got["rgba"], flat))
    check(got["fileRgba"] == {"ok": True, "value": flat}, "rgba of the PNG file: %s" % got["fileRgba"])
    corrupt = got["corrupt"]
    check(not corrupt["ok"] and "cannot be decoded" in corrupt["value"], "a truncated PNG gave %s" % corrupt)


CONTEXT_MENU = """
    const make = async (args) => {
      const made = await call('plugin:menu|new', args);
      if (!made.ok) throw new Error(JSON.stringify(made.value));
      return made.value.rid;
    };
    const menu = await make({kind: 'menu', handler: 1});
    const items = [
      await make({id: 'alpha', text: 'Alpha'}),
      await make({kind: 'check', id: 'flag', text: 'Flagged'}),
      await make({id: 'gamma', text: 'Gamma'}),
    ];
    const appended = await call('plugin:menu|append', {rid: menu, items});
    window.contextMenu = menu;
    window.flag = items[1];
    return appended;
"""

POPUP = """
    const at = performance.timeOrigin + performance.now();
    const shown = await call('plugin:menu|popup', {rid: window.contextMenu, at: {x: 200, y: 120}});
    return {at, shown};
"""


def popup(driver, watcher, display):
    """Pops the context menu up; returns (cost in ms, popup window)."""
    asked = driver.step(POPUP)
    check(asked["shown"] == {"ok": True, "value": None}, "popup answered %s" % asked["shown"])
    mapped_at, window = watcher.popup_mapped_after(asked["at"] - 1)
    return mapped_at - asked["at"], window


def test_context_menu(session, driver, watcher, window):
    display = session.display
    check(driver.step(CONTEXT_MENU) == {"ok": True, "value": None}, "the context menu could not be built")

    # The cost of a popup, from the page's call to the menu window being mapped.
    costs = []
    for _ in range(POPUP_RUNS):
        cost, shown = popup(driver, watcher, display)
        costs.append(cost)
        closed_at = time.time() * 1000
        display.run("xdotool", "key", "Escape")
        watcher.unmapped_after(shown, closed_at)
    print("popup call -> menu mapped, %d runs: median %.1f ms, min %.1f ms, max %.1f ms"
          % (len(costs), statistics.median(costs), min(costs), max(costs)))

    # The menu shows where the page asked, and a click on an item reaches the page.
    _, shown = popup(driver, watcher, display)
    x, y, _, _ = display.geometry(shown)
    view_x, view_y, _, _ = display.geometry(window)
    check(abs(x - (view_x + 200)) <= 2 and abs(y - (view_y + 120)) <= 2,
          "the popup is at %d,%d; the page asked for %d,%d" % (x, y, view_x + 200, view_y + 120))
    shot = session.artifact("menus-popup.png")
    display.screenshot(shown, shot)
    print("screenshot:", shot)
    heard = len(session.reports("callback"))
    display.run("xdotool", "mousemove", *map(str, item_centre(display, shown, 0, 3)), "click", "1")
    alpha = callback_with(session, 1, "alpha", heard)
    check(alpha["payload"].get("rid") and "checked" not in alpha["payload"], "alpha's callback: %s" % alpha)

    # A check item flips before the page hears of it.
    _, shown = popup(driver, watcher, display)
    heard = len(session.reports("callback"))
    display.run("xdotool", "mousemove", *map(str, item_centre(display, shown, 1, 3)), "click", "1")
    flag = callback_with(session, 1, "flag", heard)
    check(flag["payload"].get("checked") is True, "the check item's callback: %s" % flag)
    state = driver.step("return await call('plugin:menu|is_checked', {rid: window.flag});")
    check(state == {"ok": True, "value": True}, "is_checked after the click: %s" % state)


WINDOW_MENU = """
    const before = window.innerHeight;
    const make = async (args) => (await call('plugin:menu|new', args)).value.rid;
    const bar = await make({kind: 'menu', handler: 2});
    const file = await make({kind: 'submenu', text: '&File'});
    const refresh = await make({id: 'refresh', text: '&Refresh', accelerator: 'CmdOrCtrl+Shift+K'});
    await call('plugin:menu|append', {rid: file, items: [refresh]});
    await call('plugin:menu|append', {rid: bar, items: [file]});
    const resized = new Promise((resolve) => window.addEventListener('resize', resolve, {once: true}));
    const set = await call('plugin:menu|set_as_window_menu', {rid: bar});
    await Promise.race([resized, sleep(3000)]);
    return {before, set, after: window.innerHeight};
"""


def test_window_menu(session, driver, window):
    display = session.display
    _, _, width, height = display.geometry(window)
    got = driver.step(WINDOW_MENU)
    check(got["set"] == {"ok": True, "value": None}, "set_as_window_menu answered %s" % got["set"])
    check(got["before"] == height, "before the bar the web view is %d high in a window %d high"
          % (got["before"], height))
    check(display.geometry(window)[2:] == (width, height),
          "the window's inner area changed with the bar: %s, was %dx%d" % (display.geometry(window)[2:], width, height))
    bar = height - got["after"]
    check(15 <= bar <= 80, "the web view is %d high below a bar of %d pixels" % (got["after"], bar))
    print("menu bar: %d pixels high; the web view went from %d to %d" % (bar, got["before"], got["after"]))
    shot = session.artifact("menus-bar.png")
    display.screenshot(window, shot)
    print("screenshot:", shot)

    # The accelerator fires its item while the window has focus.
    heard = len(session.reports("callback"))
    display.run("xdotool", "windowactivate", "--sync", str(window))
    display.run("xdotool", "key", "--clearmodifiers", "ctrl+shift+k")
    callback_with(session, 2, "refresh", heard)


PREDEFINED = """
    window.getSelection().removeAllRanges();
    const make = async (args) => (await call('plugin:menu|new', args)).value.rid;
    const menu = await make({kind: 'menu', handler: 3});
    const all = await make({kind: 'predefined', predefined: 'select_all'});
    await call('plugin:menu|append', {rid: menu, items: [all]});
    window.editMenu = menu;
    return await call('plugin:menu|text', {rid: all});
"""


def test_predefined_item(session, driver, watcher):
    """A predefined item does its work in the page (the engine's select-all
    command) and sends the page nothing."""
    display = session.display
    text = driver.step(PREDEFINED)
    check(text == {"ok": True, "value": ""}, "a predefined item's own text: %s" % text)
    since = time.time() * 1000
    asked = driver.step("return await call('plugin:menu|popup', {rid: window.editMenu, at: {x: 40, y: 40}});")
    check(asked == {"ok": True, "value": None}, "popup answered %s" % asked)
    _, shown = watcher.popup_mapped_after(since)
    heard = len(session.reports("callback"))
    display.run("xdotool", "mousemove", *map(str, item_centre(display, shown, 0, 1)), "click", "1")
    selected = wait_until(lambda: driver.step("return window.getSelection().toString();") or None, 10,
                          "the page's text to be selected")
    check("1234" in selected, "select all selected %r" % selected)
    check(len(session.reports("callback")) == heard, "the page heard of a predefined item")


def test_menus(session):
    image_file = session.tmp / "sample.png"
    encoded = png(WIDTH, HEIGHT, PIXELS)
    image_file.write_bytes(encoded)
    session.service.pages.update({
        "/fixtures/sample.png": ("image/png", encoded),
        "/fixtures/corrupt.png": ("image/png", encoded[:len(encoded) - 20]),
    })
    watcher = MapWatcher(session.display.name)
    program = session.start()
    window = program.window()
    session.wait_for_report("loaded")
    driver = Driver(session)

    test_images(session, driver, image_file)
    test_context_menu(session, driver, watcher, window)
    test_window_menu(session, driver, window)
    test_predefined_item(session, driver, watcher)
    errors = session.reports("channel-error")
    check(not errors, "the page's event channel failed: %s" % errors)
    close_and_expect_zero(session, program, window)


def main():
    args = harness.argument_parser().parse_args()
    page = (harness.HERE / "pages" / "menus.html").read_bytes()
    session = Session(args.work, args.port, {"/": ("text/html; charset=utf-8", page)})
    return harness.run_session("menus", session, test_menus)


if __name__ == "__main__":
    sys.exit(main())
