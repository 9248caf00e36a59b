#!/usr/bin/env python3
"""Runs a program that must fail at start-up and checks how it ends.

Usage: check_fatal.py PROGRAM REGEX [ARG...]
The program must exit with status 101 and write exactly one line to standard
error, matching REGEX; standard output stays empty. Extra arguments are passed
to the program, which must ignore them.
"""
import os
import re
import subprocess
import sys


def main() -> int:
    program, pattern, *arguments = sys.argv[1:]
    environment = dict(os.environ)
    # Start-up faults happen before any window: no display is needed.
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    run = subprocess.run([program, *arguments], capture_output=True, timeout=60, env=environment)
    stderr = run.stderr.decode("utf-8", "replace")
    lines = stderr.splitlines()
    problems = []
    if run.returncode != 101:
        problems.append(f"exit status {run.returncode}, want 101")
    if len(lines) != 1:
        problems.append(f"{len(lines)} lines on standard error, want 1")
    elif not re.fullmatch(pattern, lines[0]):
        problems.append(f"standard error {lines[0]!r} does not match {pattern!r}")
    if run.stdout:
        problems.append(f"unexpected standard output {run.stdout[:200]!r}")
    for problem in problems:
        print(problem)
    print(f"stderr: {stderr!r}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
