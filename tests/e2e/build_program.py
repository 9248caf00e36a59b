#!/usr/bin/env python3
"""Makes a certificate authority and a leaf for localhost for this test run,
then configures and builds the program in a build tree of its own, with the
tests' service URL and that leaf as the only certificate it trusts beyond the
system's."""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo-service"))
import demo_service  # noqa: E402

TARGETS = ["mirodel-desktop", "mirodel-desktop-fault-setup"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--source", type=pathlib.Path, required=True)
    parser.add_argument("--build-type", default="Debug")
    parser.add_argument("--werror", default="OFF")
    args = parser.parse_args()

    certs = args.work / "certs"
    shutil.rmtree(certs, ignore_errors=True)  # a new CA and leaf for every run
    demo_service.make_certificates(certs)

    build = args.work / "program"
    configure = [
        "cmake", "-S", str(args.source), "-B", str(build), "-G", "Ninja",
        "-DCMAKE_BUILD_TYPE=" + (args.build_type or "Debug"),
        "-DMIRODEL_WERROR=" + args.werror,
        "-DMIRODEL_BUILD_TESTS=ON", "-DMIRODEL_E2E_NESTED=ON",
        "-DMIRODEL_SERVICE_URL=https://localhost:%d/" % args.port,
        "-DMIRODEL_SERVICE_CERT=" + str(certs / "leaf.pem"),
    ]
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    for command in (configure, ["cmake", "--build", str(build), "-j", jobs, "--target", *TARGETS]):
        print("+", " ".join(command), flush=True)
        done = subprocess.run(command)
        if done.returncode != 0:
            return done.returncode
    return 0


if __name__ == "__main__":
    sys.exit(main())
