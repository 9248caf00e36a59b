#!/usr/bin/env python3
"""The command bridge's speed beside its transport's floor, in one go.

    bench/bridge.py [--rounds 5] [--skip-build]

Builds the program and the engine floor like bench/startup.py, then serves
bench/bridge_page.html as the service's start page (cross-origin isolated, so
performance.now() has 20 µs resolution). The page, after a warm-up, sends
`plugin:app|name` 10,000 times one after another, then 100 batches of 100 at
once. In the program the bridge answers (key, origin, grant check, command);
in the floor (run with the program's engine settings) the same request on the
same scheme gets a constant answer. Each
round runs both, in turns, on fresh profiles. The CPU time of the host's UI
thread (and of the whole process tree) is read from /proc as each phase
starts and ends, and divided by the phase's calls.
"""

import argparse
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import benchlib

PAGE = pathlib.Path(__file__).resolve().parent / "bridge_page.html"


def bridge_pages(params):
    page = PAGE.read_text().replace("@PARAMS@", json.dumps(params)).encode()
    isolation = [("Cross-Origin-Opener-Policy", "same-origin"), ("Cross-Origin-Embedder-Policy", "require-corp")]
    return {"/": ("text/html; charset=utf-8", page, isolation)}


class CpuReader:
    """Reads the host's CPU times whenever a report arrives, for the process
    being measured."""

    def __init__(self, service):
        self.pid = None
        self.readings = {}  # phase -> (UI thread ns, tree ns)
        self.lock = threading.Lock()
        service.on_report = self.on_report

    def on_report(self, report):
        with self.lock:
            if self.pid is None:
                return
            key = report.get("phase") or report.get("event")
            self.readings[key] = (benchlib.thread_cpu_ns(self.pid, self.pid), benchlib.tree_cpu_ns(self.pid))


def measure(command, env, stage, cpu, timeout=300):
    service = stage.service
    already = len(service.reports)
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with cpu.lock:
        cpu.pid, cpu.readings = process.pid, {}
    try:
        found = service.wait_for(
            lambda reports: [r for r in reports[already:] if r.get("event") in ("bridge-done", "bridge-failed")],
            timeout)
        if not found:
            raise RuntimeError("%s: the bridge page did not finish within %d s" % (command[0], timeout))
        done = found[0]
        if done["event"] == "bridge-failed":
            raise RuntimeError("%s: the bridge page failed: %s" % (command[0], done.get("error")))
        start = [r for r in service.reports[already:] if r.get("phase") == "sequential"][0]
    finally:
        with cpu.lock:
            readings, cpu.pid = dict(cpu.readings), None
        benchlib.stop(process)

    seq, batched = done["sequential"], done["batched"]

    def per_call(first, second, calls):
        return tuple((readings[second][i] - readings[first][i]) / calls / 1e3 for i in (0, 1))
    seq_ui, seq_tree = per_call("sequential", "batched", seq["calls"])
    batch_ui, batch_tree = per_call("batched", "bridge-done", batched["calls"])
    return {
        "isolated": start.get("isolated"), "value": start.get("value"),
        "seq_p50_us": seq["p50"] * 1e3, "seq_p99_us": seq["p99"] * 1e3,
        "seq_calls_s": seq["calls"] / (seq["ms"] / 1e3),
        "batch_p50_ms": batched["p50"], "batch_calls_s": batched["calls"] / (batched["ms"] / 1e3),
        "seq_ui_us": seq_ui, "seq_tree_us": seq_tree, "batch_ui_us": batch_ui, "batch_tree_us": batch_tree,
    }


def measure_instructions(command, env, stage, out):
    """One run under callgrind, counting from the first phase's report on:
    {phase: instructions of the host process per call}. Load on the machine
    does not change these counts."""
    service = stage.service
    already = len(service.reports)
    for old in out.parent.glob(out.name + "*"):
        old.unlink()
    process = subprocess.Popen(["valgrind", "--tool=callgrind", "--instr-atstart=no",
                                "--callgrind-out-file=" + str(out), *command],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def control(*flags):
        subprocess.run(["callgrind_control", *flags, str(process.pid)], capture_output=True, check=True)

    # Each phase's report comes before the phase starts: instrumentation goes
    # on at the first and each report dumps (and zeroes) what came before it.
    def on_report(report):
        if report.get("phase") == "sequential":
            control("-i", "on")
        elif report.get("phase") == "batched" or report.get("event") == "bridge-done":
            control("-d")
    service.on_report = on_report
    try:
        found = service.wait_for(
            lambda reports: [r for r in reports[already:] if r.get("event") in ("bridge-done", "bridge-failed")],
            1800)
        if not found or found[0]["event"] == "bridge-failed":
            raise RuntimeError("%s: the bridge page did not finish under callgrind" % command[0])
        done = found[0]
    finally:
        service.on_report = None
        benchlib.stop(process)
    dumps = sorted(out.parent.glob(out.name + ".*"), key=lambda p: int(p.suffix[1:]))[:2]
    if len(dumps) < 2:
        raise RuntimeError("%s: callgrind wrote no counts" % command[0])
    counts = {}
    for phase, dump in zip(("sequential", "batched"), dumps):
        calls = done[phase]["calls"]
        match = re.search(r"^totals: (\d+)", dump.read_text(errors="replace"), re.M)
        counts[phase] = int(match.group(1)) / calls if match else float("nan")
        counts[phase + " handler"] = handler_instructions(dump) / calls
    return counts


def handler_instructions(dump):
    """Instructions spent inside the scheme handler, its callees included:
    unlike the process's total, this does not depend on how often the main
    loop woke up idle."""
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", str(dump)],
                               capture_output=True, text=True).stdout
    for line in annotated.splitlines():
        # The program's handler is on_request, the floor's on_bridge_request.
        if re.search(r"on_(bridge_)?request\(_WebKitURISchemeRequest", line):
            return int(line.split()[0].replace(",", ""))
    return float("nan")


def run_instructions(args, contenders, stage, work):
    results = {name: measure_instructions(command, stage.env(work / name, env), stage,
                                          work / ("callgrind-" + name)) for name, (command, env) in contenders.items()}
    print()
    print("instructions per call under callgrind (%d sequential calls, %d batches of %d): the host process, "
          "and inside its scheme handler" % (args.sequential, args.batches, args.batch_size))
    keys = ("sequential", "batched", "sequential handler", "batched handler")
    print("%-16s %s" % ("", " ".join("%18s" % key for key in keys)))
    for name, counts in results.items():
        print("%-16s %s" % (name, " ".join("%18.0f" % counts[key] for key in keys)))
    print("%-16s %s" % ("program / floor", " ".join("%18.3f" % (results["program"][key] / results["floor"][key])
                                                     for key in keys)))


COLUMNS = (
    ("seq_p50_us", "sequential p50 µs", "%.0f"),
    ("seq_p99_us", "sequential p99 µs", "%.0f"),
    ("seq_calls_s", "sequential calls/s", "%.0f"),
    ("batch_calls_s", "batched calls/s", "%.0f"),
    ("batch_p50_ms", "batch of 100 p50 ms", "%.2f"),
    ("seq_ui_us", "UI-thread CPU µs/call, sequential", "%.1f"),
    ("batch_ui_us", "UI-thread CPU µs/call, batched", "%.1f"),
    ("seq_tree_us", "all processes CPU µs/call, sequential", "%.1f"),
    ("batch_tree_us", "all processes CPU µs/call, batched", "%.1f"),
)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sequential", type=int, default=10000)
    parser.add_argument("--batches", type=int, default=100)
    parser.add_argument("--batch-size", type=int, default=100)
    parser.add_argument("--warmup", type=int, default=500, help="calls before the measured phases")
    benchlib.add_build_arguments(parser)
    parser.add_argument("--instructions", action="store_true",
                        help="count the host's instructions per call under callgrind instead of timing rounds "
                             "(use smaller --sequential and --batches: it runs some 50 times slower)")
    args = parser.parse_args()

    build = benchlib.prepared_build(args)

    params = {"sequential": args.sequential, "batches": args.batches, "batchSize": args.batch_size,
              "warmup": args.warmup, "settleMs": 500}
    # The floor runs in the program's engine configuration, so that only the
    # bridge differs.
    floor = ([str(build.floor), *benchlib.PROGRAM_SETTINGS_OPTIONS], benchlib.PROGRAM_SETTINGS_ENV)
    contenders = {"program": ([str(build.program)], {}), "floor": floor}
    results = {name: [] for name in contenders}
    load = benchlib.MachineLoad()
    stage = benchlib.Stage(build, bridge_pages(params))
    if args.instructions:
        tmp = pathlib.Path(tempfile.mkdtemp(prefix="mirodel-bridge-"))
        try:
            run_instructions(args, contenders, stage, tmp)
        finally:
            stage.close()
            shutil.rmtree(tmp, ignore_errors=True)
        benchlib.print_footer(load, build)
        return 0
    cpu = CpuReader(stage.service)
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="mirodel-bridge-"))
    try:
        for round_number in range(args.rounds):
            names = list(contenders)[::1 if round_number % 2 == 0 else -1]
            for name in names:
                profile = tmp / ("%d-%s" % (round_number, name))
                command, extra_env = contenders[name]
                results[name].append(measure(command, stage.env(profile, extra_env), stage, cpu))
            load.sample()
            print("round %d: %s" % (round_number + 1, "; ".join(
                "%s p50 %.0f µs, %.0f calls/s batched" % (n, results[n][-1]["seq_p50_us"], results[n][-1]["batch_calls_s"])
                for n in contenders)), flush=True)
    finally:
        stage.close()
        shutil.rmtree(tmp, ignore_errors=True)

    for name in contenders:
        run = results[name][0]
        print("%s: the page was %scross-origin isolated; the command answered %s" % (
            name, "" if run["isolated"] else "NOT ", json.dumps(run["value"], ensure_ascii=False)))
    print()
    print("%d sequential calls and %d batches of %d, after %d warm-up calls: median of %d rounds (range);"
          % (args.sequential, args.batches, args.batch_size, args.warmup, args.rounds))
    print("ratio: median of the per-round ratios program / floor (range)")
    print("%-40s %-24s %-24s %-18s" % ("", "program", "floor", "program / floor"))
    for key, title, form in COLUMNS:
        cells = []
        for name in contenders:
            values = [r[key] for r in results[name]]
            cells.append(("%s (%s–%s)" % (form, form, form)) % (benchlib.median(values), min(values), max(values)))
        ratios = [p[key] / f[key] for p, f in zip(results["program"], results["floor"]) if f[key]]
        print("%-40s %-24s %-24s %-18s" % (title, *cells, benchlib.ratio_text(ratios)))
    benchlib.print_footer(load, build)
    return 0


if __name__ == "__main__":
    sys.exit(main())
