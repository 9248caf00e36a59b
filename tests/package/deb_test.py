#!/usr/bin/env python3
"""The Debian package, made from the end-to-end tests' build tree (built for
their HTTPS service and certificate).

    deb_test.py build    --work DIR --out DIR --cpack CPACK
    deb_test.py contents --work DIR --out DIR --source DIR
    deb_test.py install  --work DIR --out DIR

`build` packs the program of DIR/program; `contents` reads the package and
runs the validators and lintian on it; `install` installs it with apt-get (as
root only), runs the installed program against the service, closes it, removes
the package and looks for anything of it left behind.
"""

import argparse
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[0] / "e2e"))
from harness import TITLE, Failure, Program, Session, check, wait_until  # noqa: E402
import e2e_tests  # noqa: E402

SKIP = 77
# Left while this test has the package installed, so that a later run knows
# that an installed package is its own leftover and not the machine's.
MARKER = pathlib.Path("/var/tmp/mirodel-package-test.installed")
ICON_CACHE = pathlib.Path("/usr/share/icons/hicolor/icon-theme.cache")


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def settings(work):
    """The build settings of the packed tree, from its cache."""
    values = {}
    for line in (work / "program" / "CMakeCache.txt").read_text().splitlines():
        name, _, value = line.partition("=")
        if name.startswith("MIRODEL_"):
            values[name.split(":")[0]] = value
    return values


def the_package(out):
    debs = sorted(out.glob("*.deb"))
    check(len(debs) == 1, "want one package in %s, found %s" % (out, [d.name for d in debs]))
    return debs[0]


def control(deb):
    fields, name = {}, None
    for line in run("dpkg-deb", "-f", str(deb), check=True).stdout.splitlines():
        if line.startswith(" ") and name:
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(": ")
            fields[name] = value
    return fields


def members(deb):
    """{path: (mode string, size)} of the package's data, paths relative to '/'."""
    listing = {}
    for line in run("dpkg-deb", "-c", str(deb), check=True).stdout.splitlines():
        parts = line.split(None, 5)
        path = parts[5].split(" -> ")[0]
        path = path.removeprefix("./").rstrip("/")
        if path:
            listing[path] = (parts[0], int(parts[2]))
    return listing


def desktop_entry(text):
    entry = {}
    for line in text.splitlines():
        if "=" in line and not line.startswith("#"):
            key, _, value = line.partition("=")
            entry[key] = value
    return entry


def unpack(deb, into):
    run("dpkg-deb", "-x", str(deb), str(into), check=True)
    return into


# ---- build ----

def build(args):
    args.out.mkdir(parents=True, exist_ok=True)
    for old in args.out.glob("*.deb"):
        old.unlink()
    done = subprocess.run([args.cpack, "-G", "DEB", "-B", str(args.out),
                           "--config", str(args.work / "program" / "CPackConfig.cmake")])
    check(done.returncode == 0, "cpack failed with status %d" % done.returncode)
    print("package:", the_package(args.out))


# ---- contents ----

def contents(args):
    deb = the_package(args.out)
    want = settings(args.work)
    name, version, identifier = want["MIRODEL_PACKAGE_NAME"], want["MIRODEL_VERSION"], want["MIRODEL_IDENTIFIER"]
    arch = run("dpkg", "--print-architecture", check=True).stdout.strip()
    check(deb.name == "%s_%s_%s.deb" % (name, version, arch), "package file name %s" % deb.name)

    fields = control(deb)
    check(fields.get("Package") == name and fields.get("Version") == version and fields.get("Architecture") == arch,
          "control: %s" % fields)
    check(fields.get("Description", "").split("\n")[0] == want["MIRODEL_DESCRIPTION"],
          "the synopsis is not the description setting: %r" % fields.get("Description"))
    check(want["MIRODEL_AUTHORS"] in fields.get("Maintainer", "") and "<" in fields.get("Maintainer", ""),
          "Maintainer: %r" % fields.get("Maintainer"))
    # Computed from the program's libraries, not written by hand.
    depends = [d.split()[0] for d in fields.get("Depends", "").split(", ")]
    for library in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libglib2.0-0"):
        check(library in depends, "Depends lacks %s: %s" % (library, fields.get("Depends")))

    files = members(deb)
    icons = {"%dx%d" % (s, s): "%dx%d.png" % (s, s) for s in (16, 24, 32, 48, 64, 128, 256)}
    icons["128x128@2"] = "128x128@2x.png"
    expected = {
        "usr/bin/mirodel-desktop": "-rwxr-xr-x",
        "usr/share/applications/%s.desktop" % identifier: "-rw-r--r--",
        "usr/share/metainfo/%s.metainfo.xml" % identifier: "-rw-r--r--",
        "usr/share/doc/%s/copyright" % name: "-rw-r--r--",
        "usr/share/doc/%s/changelog.gz" % name: "-rw-r--r--",
        "usr/share/man/man1/mirodel-desktop.1.gz": "-rw-r--r--",
        "usr/share/icons/hicolor/scalable/apps/%s.svg" % identifier: "-rw-r--r--",
    }
    expected.update({"usr/share/icons/hicolor/%s/apps/%s.png" % (size, identifier): "-rw-r--r--" for size in icons})
    regular = {path: mode for path, (mode, _) in files.items() if not mode.startswith("d")}
    check(regular == expected, "package files differ:\n  missing %s\n  unexpected %s\n  modes %s" % (
        sorted(set(expected) - set(regular)), sorted(set(regular) - set(expected)),
        {p: m for p, m in regular.items() if p in expected and expected[p] != m}))
    owners = {line.split()[1] for line in run("dpkg-deb", "-c", str(deb), check=True).stdout.splitlines()}
    check(owners == {"root/root"}, "files not owned by root: %s" % owners)

    with tempfile.TemporaryDirectory() as tmp:
        root = unpack(deb, pathlib.Path(tmp))
        for size, source in icons.items():
            installed = root / "usr/share/icons/hicolor" / size / "apps" / ("%s.png" % identifier)
            check(installed.read_bytes() == (args.source / "icons" / source).read_bytes(),
                  "%s is not icons/%s" % (installed.relative_to(root), source))
        strip = run("file", str(root / "usr/bin/mirodel-desktop")).stdout
        check("ELF" in strip and "not stripped" not in strip, "the program is not a stripped ELF file: %s" % strip)

        entry_path = root / "usr/share/applications" / ("%s.desktop" % identifier)
        entry = desktop_entry(entry_path.read_text())
        for key, value in {"Type": "Application", "Name": want["MIRODEL_PRODUCT_NAME"], "Icon": identifier,
                           "Exec": "mirodel-desktop", "Categories": "Office;", "Comment": want["MIRODEL_DESCRIPTION"],
                           "StartupWMClass": "Mirodel-desktop"}.items():
            check(entry.get(key) == value, "desktop entry %s=%r, want %r" % (key, entry.get(key), value))

        copyright_text = (root / "usr/share/doc" / name / "copyright").read_text()
        for text in ("Copyright: " + want["MIRODEL_AUTHORS"], "License: Unicode-3.0\n UNICODE LICENSE V3",
                     "License: Expat\n Permission is hereby granted"):
            check(text in copyright_text, "the copyright file lacks %r" % text)

        validators = [
            ["desktop-file-validate", str(entry_path)],
            ["appstreamcli", "validate", "--no-net", "--explain",
             str(root / "usr/share/metainfo" / ("%s.metainfo.xml" % identifier))],
            # Neither errors nor warnings; informational tags are printed.
            ["lintian", "--fail-on", "error,warning", "--display-info", str(deb)],
        ]
        for command in validators:
            done = run(*command)
            output = (done.stdout + done.stderr).replace("running with root privileges is not recommended!\n", "")
            print("$ %s\n%s" % (command[0], output.strip() or "(no output)"))
            check(done.returncode == 0, "%s failed with status %d" % (command[0], done.returncode))
            if command[0] == "desktop-file-validate":
                check(not output.strip(), "desktop-file-validate reports: %s" % output)


# ---- install ----

def installed_version(name):
    done = run("dpkg-query", "-W", "-f=${Status} ${Version}", name)
    if done.returncode != 0:
        return None
    status, _, version = done.stdout.rpartition(" ")
    return version if status.endswith(" installed") or "config-files" in status else None


def apt(*arguments):
    command = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", *arguments]
    done = subprocess.run(command, capture_output=True, text=True, timeout=240,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    check(done.returncode == 0, "%s failed (%d):\n%s%s" % (" ".join(command), done.returncode, done.stdout, done.stderr))
    return done.stdout


def purge(name):
    subprocess.run(["dpkg", "--purge", name], capture_output=True, timeout=240)


def install(args):
    if os.geteuid() != 0:
        print("SKIP: installing a package needs root (CI runs this test as root on a throwaway machine)")
        return SKIP
    deb = the_package(args.out).resolve()
    name = control(deb)["Package"]
    if installed_version(name) is not None:
        if not MARKER.exists():
            print("SKIP: %s %s is installed on this machine; this test would replace and remove it"
                  % (name, installed_version(name)))
            return SKIP
        purge(name)  # what an interrupted run of this test left installed
    files = members(deb)
    existed = {path for path in files if os.path.lexists("/" + path)}
    check(not any(p for p in existed if not files[p][0].startswith("d")),
          "files of the package exist before it is installed: %s" % sorted(
              p for p in existed if not files[p][0].startswith("d")))

    MARKER.write_text(name + "\n")
    session = None
    try:
        apt("install", "--no-install-recommends", str(deb))
        check(installed_version(name) == control(deb)["Version"], "dpkg does not list %s as installed" % name)
        identifier = settings(args.work)["MIRODEL_IDENTIFIER"]
        entry = desktop_entry(pathlib.Path("/usr/share/applications/%s.desktop" % identifier).read_text())
        executable = pathlib.Path("/usr/bin", entry["Exec"])
        check(executable.exists(), "the desktop entry's Exec %s is not installed" % executable)
        icon_cached = ICON_CACHE.exists()
        if icon_cached:
            check(identifier.encode() in ICON_CACHE.read_bytes(), "the hicolor icon cache was not updated")

        # The installed program, against the service it was built for.
        port = int(re.fullmatch(r"https://localhost:([0-9]+)/", settings(args.work)["MIRODEL_SERVICE_URL"]).group(1))
        session = Session(args.work, port, e2e_tests.pages())
        program = Program(executable, session.display, session.data_home, name="installed")
        session.programs.append(program)
        window = program.window()
        title = session.display.prop(window, "_NET_WM_NAME")
        check(title.strip() == '_NET_WM_NAME(UTF8_STRING) = "%s"' % TITLE, "title: %r" % title)
        wm_class = session.display.prop(window, "WM_CLASS")
        check(wm_class.strip().endswith('"%s"' % entry["StartupWMClass"]),
              "the window's class %r is not the desktop entry's StartupWMClass %r" % (wm_class, entry["StartupWMClass"]))
        loaded = session.wait_for_report("loaded")[0]
        check(loaded["href"] == session.origin + "/", "page address: %s" % loaded["href"])
        shot = session.artifact("installed-window.png")
        wait_until(lambda: session.display.screenshot(window, shot) and e2e_tests.pixel(shot, 10, 10) == "268BD2",
                   15, "the page's banner in a screenshot of the installed program's window")
        e2e_tests.close_and_expect_zero(session, program, window)
        profile = session.profile_folder()
        check(profile.is_dir() and any(profile.iterdir()), "the program left no profile in %s" % profile)

        apt("remove", name)
        check(installed_version(name) is None,
              "after apt-get remove, dpkg still lists %s: %s" % (name, run("dpkg", "-s", name).stdout))
        left = sorted("/" + path for path in files if path not in existed and os.path.lexists("/" + path))
        check(not left, "left behind after removal: %s" % left)
        if icon_cached:
            check(identifier.encode() not in ICON_CACHE.read_bytes(), "the icon cache still lists %s" % identifier)
        check(profile.is_dir() and any(profile.iterdir()), "removing the package touched the user's profile")
        print("installed, ran, closed with status 0 and removed; the profile %s stays" % profile.name)
    finally:
        if session:
            session.close()
        if installed_version(name) is not None:
            purge(name)
        MARKER.unlink(missing_ok=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["build", "contents", "install"])
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    parser.add_argument("--cpack")
    parser.add_argument("--source", type=pathlib.Path)
    args = parser.parse_args()
    # A stop from outside still removes what the test installed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    try:
        return {"build": build, "contents": contents, "install": install}[args.step](args) or 0
    except Failure as failure:
        print("FAIL %s: %s" % (args.step, failure))
        return 1


if __name__ == "__main__":
    sys.exit(main())
