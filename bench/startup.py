#!/usr/bin/env python3
"""Start-up time and memory of the program beside `chromium --app` on the same
page, in the same run.

    bench/startup.py [--runs 5] [--work build/bench]

Builds the program (Release) for a local HTTPS service on loopback with a
certificate made for the run, then, in turn for each run: starts the program or
Chromium with a fresh profile on a private Xvfb, takes the time from start to
the demo page's `load` report reaching the service, waits 3 s and sums RSS and
PSS over the process and all its descendants. Prints the medians and the
ratios program / Chromium.
"""

import argparse
import base64
import hashlib
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tools" / "demo-service"))
import build_program  # noqa: E402
import demo_service  # noqa: E402
from harness import start_xvfb  # noqa: E402

SETTLE_SECONDS = 3.0


def descendants(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    found, stack = [], [pid]
    while stack:
        current = stack.pop()
        found.append(current)
        stack.extend(children.get(current, []))
    return found


def memory_kib(pids):
    """(RSS, PSS) in KiB summed over `pids`."""
    rss = pss = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as rollup:
                for line in rollup:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            continue
    return rss, pss


def spki_hash(leaf):
    """The base64 SHA-256 of the leaf's public key, for Chromium to trust that key only."""
    key = subprocess.run(["openssl", "x509", "-in", str(leaf), "-pubkey", "-noout"],
                         capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key,
                         capture_output=True, check=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def stop(process):
    """Ends `process` and everything it started."""
    tree = descendants(process.pid)
    for pid in reversed(tree):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


def measure(command, env, service, timeout=60):
    """One run: (seconds to the load report, RSS KiB, PSS KiB, processes)."""
    already = len(service.reports)
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        loaded = service.wait_for(
            lambda reports: [i for i in range(already, len(reports)) if reports[i].get("event") == "demo-loaded"],
            timeout)
        if not loaded:
            raise RuntimeError("%s: no load report within %d s" % (command[0], timeout))
        seconds = service.received[loaded[0]] - started
        time.sleep(SETTLE_SECONDS)
        tree = descendants(process.pid)
        rss, pss = memory_kib(tree)
        return seconds, rss, pss, len(tree)
    finally:
        stop(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", type=pathlib.Path, default=ROOT / "build" / "bench")
    parser.add_argument("--port", type=int, default=18543)
    parser.add_argument("--skip-build", action="store_true", help="use the program built by an earlier run")
    args = parser.parse_args()

    work = args.work.resolve()
    if not args.skip_build and build_program.build(work, args.port, ROOT, "Release") != 0:
        return 1
    program = work / "program" / "src" / "mirodel-desktop"
    certs = work / "certs"
    chromium = shutil.which("chromium")
    if not chromium:
        sys.exit("chromium is not installed (tools/install-deps --tests)")

    url = "https://localhost:%d/" % args.port
    server, service = demo_service.start(demo_service.demo_pages(), certs, args.port)
    xvfb, display = start_xvfb("1920x1080x24")
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="mirodel-bench-"))
    results = {"program": [], "chromium": []}
    try:
        for run in range(args.runs):
            profile = tmp / ("run-%d" % run)
            env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=str(profile / "data"),
                       XDG_CACHE_HOME=str(profile / "cache"), XDG_CONFIG_HOME=str(profile / "config"))
            results["program"].append(measure([str(program)], env, service))
            chromium_command = [
                chromium, "--app=" + url, "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + str(profile / "chromium"),
                # Trusts the service's leaf key alone, as the program trusts its certificate.
                "--ignore-certificate-errors-spki-list=" + spki_hash(certs / "leaf.pem"),
            ]
            if os.geteuid() == 0:
                chromium_command.append("--no-sandbox")
            results["chromium"].append(measure(chromium_command, env, service))
            print("run %d: program %.2f s %d MiB; chromium %.2f s %d MiB" % (
                run + 1, results["program"][-1][0], results["program"][-1][1] // 1024,
                results["chromium"][-1][0], results["chromium"][-1][1] // 1024), flush=True)
    finally:
        stop(xvfb)
        server.shutdown()
        server.server_close()
        shutil.rmtree(tmp, ignore_errors=True)

    medians = {name: [statistics.median(run[i] for run in runs) for i in range(4)]
               for name, runs in results.items()}
    print()
    print("medians of %d runs (memory %.0f s after the load report, summed over the process tree)"
          % (args.runs, SETTLE_SECONDS))
    print("%-10s %12s %10s %10s %10s" % ("", "start→load", "RSS MiB", "PSS MiB", "processes"))
    for name in ("program", "chromium"):
        seconds, rss, pss, count = medians[name]
        print("%-10s %10.2f s %10.0f %10.0f %10.0f" % (name, seconds, rss / 1024, pss / 1024, count))
    p, c = medians["program"], medians["chromium"]
    print("%-10s %12.2f %10.2f %10.2f %10.2f" % ("ratio", p[0] / c[0], p[1] / c[1], p[2] / c[2], p[3] / c[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
