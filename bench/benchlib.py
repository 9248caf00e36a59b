"""What the start-up and bridge benchmarks share: building the program and the
engine floor for a local HTTPS service, an X server, process trees and their
memory and CPU time, the machine's load, and paired ratios."""

import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tools" / "demo-service"))
import build_program  # noqa: E402
import demo_service  # noqa: E402
from harness import start_xvfb  # noqa: E402

TARGETS = ["mirodel-desktop", "engine_floor", "timeline_preload"]

# The engine settings that the program chooses (shell/gtk/web_context_gtk.cpp
# and shell/gtk/engine_environment_gtk.cpp), as the floor's options and
# environment: the floor that runs with them shows what the engine itself
# costs in the program's configuration.
PROGRAM_SETTINGS_NAME = "floor with the program's settings"
PROGRAM_SETTINGS_OPTIONS = ["--hardware-acceleration=never"]
PROGRAM_SETTINGS_ENV = {"GDK_GL": "disable", "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
                        "WEBKIT_WEB_RENDER_DEVICE_FILE": "none"}


class Build:
    """The program, the engine floor and the timeline library, built (Release)
    in <work>/program for https://localhost:<port>/ with a leaf certificate
    made for the build, as the end-to-end tests build the program."""

    def __init__(self, work, port):
        self.work = pathlib.Path(work).resolve()
        self.port = port
        self.certs = self.work / "certs"
        tree = self.work / "program"
        self.program = tree / "src" / "mirodel-desktop"
        self.floor = tree / "bench" / "engine_floor"
        self.preload = tree / "bench" / "libtimeline_preload.so"
        self.url = "https://localhost:%d/" % port

    def make(self):
        status = build_program.build(self.work, self.port, ROOT, "Release",
                                     compilers=["MIRODEL_BUILD_BENCH=ON"], targets=TARGETS)
        if status != 0:
            sys.exit("the build failed (status %d)" % status)

    def check(self):
        for path in (self.program, self.floor, self.preload, self.certs / "leaf.pem"):
            if not path.exists():
                sys.exit("%s is missing: run without --skip-build first" % path)


def add_build_arguments(parser):
    """The options of the build that both benchmarks run."""
    parser.add_argument("--work", type=pathlib.Path, default=ROOT / "build" / "bench")
    parser.add_argument("--port", type=int, default=18543)
    parser.add_argument("--skip-build", action="store_true", help="use what an earlier run built")


def prepared_build(args):
    """The Build those options name, built unless --skip-build."""
    build = Build(args.work, args.port)
    if not args.skip_build:
        build.make()
    build.check()
    return build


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


def thread_cpu_ns(pid, tid):
    """CPU time of one thread in ns (the scheduler's own count), or 0 when gone."""
    try:
        with open("/proc/%d/task/%d/schedstat" % (pid, tid)) as stat:
            return int(stat.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 0


def tree_cpu_ns(pid):
    """CPU time in ns of every thread of pid and its descendants."""
    total = 0
    for process in descendants(pid):
        try:
            tasks = os.listdir("/proc/%d/task" % process)
        except OSError:
            continue
        for task in tasks:
            total += thread_cpu_ns(process, int(task))
    return total


def stop(process):
    """Ends `process` and everything it started."""
    for pid in reversed(descendants(process.pid)):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


class MachineLoad:
    """How busy the machine was while a benchmark ran: the load average and
    the share of all CPUs busy, from /proc, at the start and the end."""

    def __init__(self):
        self.cpus = os.cpu_count()
        self.start_load = self._loadavg()
        self.start_stat = self._stat()
        self.loads = [self.start_load]

    @staticmethod
    def _loadavg():
        with open("/proc/loadavg") as f:
            return float(f.read().split()[0])

    @staticmethod
    def _stat():
        with open("/proc/stat") as f:
            fields = [int(v) for v in f.readline().split()[1:]]
        idle = fields[3] + fields[4]
        return sum(fields), idle

    def sample(self):
        self.loads.append(self._loadavg())

    def summary(self):
        total, idle = self._stat()
        busy = 1 - (idle - self.start_stat[1]) / max(1, total - self.start_stat[0])
        self.sample()
        return ("machine: %d CPUs; 1-min load average %.1f at the start, %.1f–%.1f during, %.1f at the end; "
                "all CPUs %.0f %% busy on average (this benchmark included)"
                % (self.cpus, self.start_load, min(self.loads), max(self.loads), self.loads[-1], busy * 100))


def median(values):
    return statistics.median(values) if values else float("nan")


def ratio_text(ratios):
    """'1.03 (0.97–1.10)': the median of paired per-round ratios and their range."""
    if not ratios:
        return "—"
    return "%.2f (%.2f–%.2f)" % (median(ratios), min(ratios), max(ratios))


def stripped_size(path, strip="strip"):
    """Bytes of `path` once stripped, or None when it or the strip tool is missing."""
    path = pathlib.Path(path)
    if not path.exists() or not shutil.which(strip):
        return None
    out = path.with_name(path.name + ".stripped")
    done = subprocess.run([strip, "-o", str(out), str(path)], capture_output=True)
    if done.returncode != 0:
        return None
    size = out.stat().st_size
    out.unlink()
    return size


def print_footer(load, build):
    """What ends every benchmark's output: the machine's load and the sizes."""
    print()
    print(load.summary())
    print_sizes(build)


def print_sizes(build):
    """Stripped sizes of the Linux binary and, when the cross tree has been
    built, of the Windows exe."""
    print("stripped sizes:")
    linux = stripped_size(build.program)
    print("  %-44s %s" % ("Linux   " + str(build.program.relative_to(ROOT) if build.program.is_relative_to(ROOT)
                                       else build.program),
                          "%.2f MB (%d bytes)" % (linux / 1e6, linux) if linux else "not built"))
    exe = ROOT / "build" / "windows-cross" / "src" / "mirodel-desktop.exe"
    windows = stripped_size(exe, "x86_64-w64-mingw32-strip")
    print("  %-44s %s" % ("Windows " + str(exe.relative_to(ROOT)),
                          "%.2f MB (%d bytes)" % (windows / 1e6, windows) if windows
                          else "not built (cmake --preset windows-cross && cmake --build --preset windows-cross)"))


class Stage:
    """The HTTPS service on loopback and a private Xvfb, for one benchmark run."""

    def __init__(self, build, pages, screen="1920x1080x24"):
        self.server, self.service = demo_service.start(pages, build.certs, build.port)
        self.accepted = []  # time.monotonic() of each TLS connection the service accepted
        accept = self.server.get_request

        def timed_accept():
            connection = accept()
            self.accepted.append(time.monotonic())
            return connection
        self.server.get_request = timed_accept
        try:
            self.xvfb, self.display = start_xvfb(screen)
        except BaseException:
            self.close()
            raise

    def env(self, profile, extra=None):
        """The environment of one run: the display and a profile of its own."""
        env = dict(os.environ, DISPLAY=self.display, XDG_DATA_HOME=str(profile / "data"),
                   XDG_CACHE_HOME=str(profile / "cache"), XDG_CONFIG_HOME=str(profile / "config"))
        env.update(extra or {})
        return env

    def close(self):
        if getattr(self, "xvfb", None):
            stop(self.xvfb)
        self.server.shutdown()
        self.server.server_close()
