#!/usr/bin/env python3
"""Start-up time and memory of the program beside the engine floor (a bare
GTK 3 + WebKitGTK window with the program's web context settings, built from
bench/engine_floor.cpp), run once with the engine's defaults and once with the
engine settings that the program chooses, and `chromium --app`, on the same
page in one go.

    bench/startup.py [--rounds 10] [--skip-build] [--no-chromium]
    bench/startup.py --timeline [--rounds 10]

Builds the program and the floor (Release) in <work>/program for an HTTPS
service on loopback with a certificate made for the build, then runs rounds.
In each round every contender starts twice on a profile of its own: cold (an
empty profile folder, cache and configuration) and warm (the same folder
again); the order of the contenders turns from round to round. A run is timed
from spawn to the demo page's load report reaching the service; then, after
--settle seconds, RSS and PSS are summed over the process and all its
descendants. Ratios are taken per round (same round, same machine state) and
shown as their median and range. "Cold" is about the profile only: the
system's file cache holds the engine's libraries in both cases.

Chromium is Debian's, with a fresh --user-data-dir, flags that keep it off
the network, --disable-gpu, the service's leaf key trusted by its hash, and,
when run as root (where it refuses its sandbox), --no-sandbox. The program
and the floor always keep the web process sandbox.

--timeline runs the program and the floor with bench/timeline_preload.c
preloaded and prints, per start-up mark, the median time from spawn.
"""

import argparse
import base64
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

import benchlib

RATIOS = (("program", "floor"), ("program", "chromium"), ("floor", "chromium"),
          (benchlib.PROGRAM_SETTINGS_NAME, "chromium"))


def spki_hash(leaf):
    """The base64 SHA-256 of the leaf's public key, for Chromium to trust that key only."""
    key = subprocess.run(["openssl", "x509", "-in", str(leaf), "-pubkey", "-noout"],
                         capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key,
                         capture_output=True, check=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def chromium_command(chromium, build, profile):
    command = [
        chromium, "--app=" + build.url, "--user-data-dir=" + str(profile / "chromium"),
        "--no-first-run", "--no-default-browser-check", "--disable-default-apps",
        # Nothing but the page goes on the network.
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-domain-reliability", "--password-store=basic",
        "--disable-gpu",
        # Trusts the service's leaf key alone, as the program trusts its certificate.
        "--ignore-certificate-errors-spki-list=" + spki_hash(build.certs / "leaf.pem"),
    ]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses its sandbox as root
    return command


def measure(command, env, stage, settle, timeout=60):
    """One run: dict of seconds to the load report, RSS and PSS (KiB), processes."""
    service = stage.service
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
        time.sleep(settle)
        tree = benchlib.descendants(process.pid)
        rss, pss = benchlib.memory_kib(tree)
        return {"seconds": seconds, "rss": rss, "pss": pss, "processes": len(tree)}
    finally:
        benchlib.stop(process)


def print_startup(results, rounds, settle):
    print()
    print("start → load event, seconds: median of %d rounds (range)" % rounds)
    width = max(10, *(len(name) for name in results))
    print("%-*s %-22s %-22s" % (width, "", "cold", "warm"))
    for name in results:
        cells = []
        for mode in ("cold", "warm"):
            values = [run["seconds"] for run in results[name][mode]]
            cells.append("%.3f (%.3f–%.3f)" % (benchlib.median(values), min(values), max(values)))
        print("%-*s %-22s %-22s" % (width, name, *cells))

    print()
    print("memory %.0f s after the load event, summed over the process tree: median MiB (processes)" % settle)
    print("%-*s %-22s %-22s" % (width, "", "cold RSS / PSS", "warm RSS / PSS"))
    for name in results:
        cells = []
        for mode in ("cold", "warm"):
            runs = results[name][mode]
            cells.append("%4.0f / %4.0f (%.0f)" % (benchlib.median([r["rss"] for r in runs]) / 1024,
                                                    benchlib.median([r["pss"] for r in runs]) / 1024,
                                                    benchlib.median([r["processes"] for r in runs])))
        print("%-*s %-22s %-22s" % (width, name, *cells))

    print()
    print("paired ratios: median of the %d per-round ratios (range)" % rounds)
    pairs_of = [(a, b) for a, b in RATIOS if a in results and b in results]
    pairs_of += [pair for name in results if name.startswith("floor ") for pair in ((name, "floor"), ("program", name))]
    pairs_of += [("program", name) for name in results if name.startswith("program ")]
    width = max(20, *(len(a) + len(b) + 3 for a, b in pairs_of))
    print("%-*s %-6s %-18s %-18s %-18s" % (width, "", "", "start → load", "RSS", "PSS"))
    for a, b in pairs_of:
        for mode in ("cold", "warm"):
            pairs = list(zip(results[a][mode], results[b][mode]))
            cells = [benchlib.ratio_text([x[key] / y[key] for x, y in pairs]) for key in ("seconds", "rss", "pss")]
            print("%-*s %-6s %-18s %-18s %-18s" % (width, "%s / %s" % (a, b), mode, *cells))


def native_contenders(args, build):
    """{name: (command, environment)} of the program, the floor with the
    engine's defaults and with the program's settings, each --also-program
    build and each --also-floor variant, whose NAME=VALUE words go into its
    environment."""
    contenders = {"program": ([str(build.program)], {}), "floor": ([str(build.floor)], {}),
                  benchlib.PROGRAM_SETTINGS_NAME: ([str(build.floor), *benchlib.PROGRAM_SETTINGS_OPTIONS],
                                                   benchlib.PROGRAM_SETTINGS_ENV)}
    for path in args.also_program:
        contenders["program " + pathlib.Path(path).name] = ([str(pathlib.Path(path).resolve())], {})
    for extra in args.also_floor:
        words = extra.split()
        env = dict(word.split("=", 1) for word in words if re.match(r"[A-Z_][A-Z0-9_]*=", word))
        options = [word for word in words if not re.match(r"[A-Z_][A-Z0-9_]*=", word)]
        contenders["floor " + extra] = ([str(build.floor), *options], env)
    return contenders


def run_startup(args, build, stage, load):
    commands = native_contenders(args, build)
    contenders = list(commands) + ([] if args.no_chromium else ["chromium"])
    chromium = shutil.which("chromium")
    if "chromium" in contenders and not chromium:
        sys.exit("chromium is not installed (tools/install-deps --tests), or pass --no-chromium")
    results = {name: {"cold": [], "warm": []} for name in contenders}
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="mirodel-bench-"))
    try:
        for round_number in range(args.rounds):
            turn = round_number % len(contenders)
            line = []
            for name in contenders[turn:] + contenders[:turn]:
                profile = tmp / ("round-%d" % round_number) / name.replace("/", "_")
                command, extra_env = commands.get(name) or (chromium_command(chromium, build, profile), {})
                env = stage.env(profile, extra_env)
                for mode in ("cold", "warm"):
                    run = measure(command, env, stage, args.settle)
                    results[name][mode].append(run)
                line.append("%s %.3f/%.3f s" % (name, results[name]["cold"][-1]["seconds"],
                                                results[name]["warm"][-1]["seconds"]))
            load.sample()
            print("round %d (cold/warm): %s" % (round_number + 1, "; ".join(line)), flush=True)
            shutil.rmtree(tmp / ("round-%d" % round_number), ignore_errors=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print_startup(results, args.rounds, args.settle)
    if "chromium" in contenders and os.geteuid() == 0:
        print("(run as root: chromium ran with --no-sandbox; the program and the floor with their sandbox)")


# --- timeline ---------------------------------------------------------------

def read_marks(path, spawned):
    """{(process, mark): ms from spawn}, the first of each. A process is named
    by its 'exec' mark, the first process "ui"; later lines of the same pid
    belong to it."""
    names, marks = {}, {}
    if not path.exists():
        return marks
    for line in path.read_text(errors="replace").splitlines():
        match = re.match(r"(\d+) (\d+) (.*)", line)
        if not match:
            continue
        ns, pid, what = int(match.group(1)), match.group(2), match.group(3)
        if what.startswith("exec "):
            names[pid] = what[5:] if names else "ui"
            what = "exec"
        key = (names.get(pid, "?"), what)
        marks.setdefault(key, (ns / 1e6) - spawned * 1e3)
    return marks


def timeline_run(contender, build, stage, profile, marks_name="timeline"):
    command, extra_env = contender
    service = stage.service
    marks_file = profile / marks_name
    profile.mkdir(parents=True, exist_ok=True)
    env = stage.env(profile, dict(extra_env, LD_PRELOAD=str(build.preload), MIRODEL_BENCH_TIMELINE=str(marks_file)))
    reports, gets, accepts = len(service.reports), len(service.request_times), len(stage.accepted)
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        loaded = service.wait_for(
            lambda r: [i for i in range(reports, len(r)) if r[i].get("event") == "demo-loaded"], 60)
        if not loaded:
            raise RuntimeError("%s: no load report within 60 s" % command[0])
        time.sleep(0.3)
    finally:
        benchlib.stop(process)
    marks = read_marks(marks_file, started)
    ms = lambda t: (t - started) * 1e3  # noqa: E731
    if len(stage.accepted) > accepts:
        marks[("service", "TLS connection accepted")] = ms(stage.accepted[accepts])
    for i in range(gets, len(service.request_times)):
        if service.requests[i] == "/":
            marks[("service", "GET / received")] = ms(service.request_times[i])
            break
    marks[("service", "load report received")] = ms(service.received[loaded[0]])
    return marks


def run_timeline(args, build, stage, load):
    contenders = native_contenders(args, build)
    runs = {name: [] for name in contenders}
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="mirodel-timeline-"))
    try:
        for round_number in range(args.rounds):
            turn = round_number % len(contenders)
            names = list(contenders)
            for index, name in enumerate(names[turn:] + names[:turn]):
                profile = tmp / ("%d-%d" % (round_number, index))
                if args.warm:  # a first run fills the profile
                    timeline_run(contenders[name], build, stage, profile, "first")
                runs[name].append(timeline_run(contenders[name], build, stage, profile))
            load.sample()
            print("round %d: load report at %s" % (round_number + 1, "; ".join(
                "%s %.0f ms" % (n, runs[n][-1][("service", "load report received")]) for n in contenders)), flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    keys = set()
    for name in runs:
        for marks in runs[name]:
            keys.update(marks)
    medians = {name: {key: benchlib.median([m[key] for m in runs[name] if key in m]) for key in keys
                      if any(key in m for m in runs[name])} for name in runs}
    order = sorted(keys, key=lambda k: min(medians[n].get(k, float("inf")) for n in runs))
    print()
    print("start-up timeline, %s profile: median ms from spawn over %d rounds"
          % ("warm" if args.warm else "cold", args.rounds))
    for index, name in enumerate(runs):
        print("  [%d] %s" % (index + 1, name))
    print("%-16s %-30s %s" % ("process", "mark", " ".join("%8s" % ("[%d]" % (i + 1)) for i in range(len(runs)))))
    for key in order:
        cells = ["%8.1f" % medians[n][key] if key in medians[n] else "%8s" % "—" for n in runs]
        print("%-16s %-30s %s" % (key[0][:16], key[1][:30], " ".join(cells)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds between the load event and the memory reading")
    benchlib.add_build_arguments(parser)
    parser.add_argument("--no-chromium", action="store_true", help="the program and the floor only")
    parser.add_argument("--timeline", action="store_true", help="where the start-up time goes, instead")
    parser.add_argument("--warm", action="store_true", help="--timeline on a profile that a first run filled")
    parser.add_argument("--also-program", action="append", default=[], metavar="PATH",
                        help="also run another build of the program (one made for the same service URL and "
                             "certificate, such as a copy of an earlier build); repeatable")
    parser.add_argument("--also-floor", action="append", default=[], metavar="ARGS",
                        help="also run the floor with these options (see bench/engine_floor.cpp) and "
                             "NAME=VALUE environment settings; repeatable")
    args = parser.parse_args()

    build = benchlib.prepared_build(args)

    load = benchlib.MachineLoad()
    stage = benchlib.Stage(build, benchlib.demo_service.demo_pages())
    try:
        if args.timeline:
            run_timeline(args, build, stage, load)
        else:
            run_startup(args, build, stage, load)
    finally:
        stage.close()
    benchlib.print_footer(load, build)
    return 0


if __name__ == "__main__":
    sys.exit(main())
