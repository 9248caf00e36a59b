#!/usr/bin/env python3
"""Fails when an include in the shell runs against the direction of its layers.

The shell is built in layers, each on the ones below it:

    text -> url (with idna under it) -> url_pattern -> authority -> runtime -> gtk | win32

A file may include its own folder's headers, the public headers
(include/shell/*.h) of its own layer and the layers below, and the private
headers of another folder only where the table below says so. Nothing in
the platform-neutral part (core/ and include/) includes a GTK, WebKit or
Windows header. Each finding names the file and line.

Usage: check_includes.py [ROOT]   (ROOT: the repository; default: this tree)
"""
import pathlib
import re
import sys

# Every folder of the shell and the layer it is in; runtime is the core's
# top level and its modules.
FOLDERS = {
    "core/text": "text",
    "core/idna": "idna",
    "core/url": "url",
    "core/url_pattern": "url_pattern",
    "core/authority": "authority",
    "core/modules": "runtime",
    "core": "runtime",
    "gtk": "gtk",
    "win32": "win32",
}

# The layers each layer may include, itself included.
ALLOWED = {
    "text": {"text"},
    "idna": {"idna", "text"},
    "url": {"url", "idna", "text"},
    "url_pattern": {"url_pattern", "url", "text"},
    "authority": {"authority", "url_pattern", "url", "text"},
    "runtime": {"runtime", "authority", "url_pattern", "url", "text"},
    "gtk": {"gtk", "runtime", "authority", "url_pattern", "url", "text"},
    "win32": {"win32", "runtime", "authority", "url_pattern", "url", "text"},
}

# Private headers of one layer that another may include: the URL parser and
# IDNA are one library.
PRIVATE_ALLOWED = {
    ("url", "idna"),
}

# The public headers and their layers; result.h is under every layer.
PUBLIC = {
    "result.h": "text",
    "text.h": "text",
    "glob.h": "text",
    "semver.h": "text",
    "url.h": "url",
    "url_pattern.h": "url_pattern",
    "authority.h": "authority",
    "command.h": "authority",
    "remote_pattern.h": "authority",
}
PUBLIC_DEFAULT = "runtime"

# Known crossings, each to go: a file (or every file under a folder) and the
# header it includes. None are left.
PENDING = set()

PLATFORM_HEADER = re.compile(
    r"^(gtk|gdk|gdk-pixbuf|glib|gio|gobject|webkit2|webkit|javascriptcore|libsoup|cairo|pango)[/.-]"
    r"|^(windows|winuser|winbase|windef|winerror|winreg|objbase|ole2|oleauto|unknwn|combaseapi|shellapi|shlobj"
    r"|shlwapi|shobjidl|knownfolders|commctrl|bcrypt|dwmapi|wrl|webview2|winrt)\b",
    re.IGNORECASE,
)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inl"}


def folder_of(shell: pathlib.Path, path: pathlib.Path) -> str | None:
    """The FOLDERS key of a file under shell/, or None for a public header."""
    relative = path.relative_to(shell).parent.as_posix()
    if relative == "include/shell":
        return None
    for folder in sorted(FOLDERS, key=len, reverse=True):
        if relative == folder or relative.startswith(folder + "/"):
            return folder
    return "?"


def layer_of_file(shell: pathlib.Path, path: pathlib.Path) -> str:
    folder = folder_of(shell, path)
    if folder is None:
        return PUBLIC.get(path.name, PUBLIC_DEFAULT)
    return FOLDERS.get(folder, "?")


def resolve(shell: pathlib.Path, including: pathlib.Path, name: str) -> pathlib.Path | None:
    """Where a quoted include is found: beside the file, then on the shell's include paths."""
    candidates = [including.parent / name, shell / "include" / name, shell / "core" / name]
    candidates += [shell / folder / name for folder in FOLDERS]
    for candidate in candidates:
        if candidate.is_file():
            return candidate.resolve()
    return None  # a generated header (page scripts, icons, build settings)


def check(root: pathlib.Path) -> list[str]:
    shell = root / "shell"
    findings = []
    for path in sorted(shell.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        relative = path.relative_to(root).as_posix()
        layer = layer_of_file(shell, path)
        neutral = layer not in ("gtk", "win32")
        own_folder = folder_of(shell, path)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            closing = ">" if kind == "<" else '"'
            where = f"{relative}:{number}: #include {kind}{name}{closing}"
            if kind == "<" or resolve(shell, path, name) is None:
                if neutral and PLATFORM_HEADER.search(name):
                    findings.append(f"{where}: a platform header in the platform-neutral {layer} layer")
                continue
            if any(relative.startswith(prefix) and name == header for prefix, header in PENDING):
                continue
            target = resolve(shell, path, name)
            target_folder = folder_of(shell, target)
            target_layer = layer_of_file(shell, target)
            if target_layer not in ALLOWED.get(layer, set()):
                findings.append(f"{where}: the {layer} layer includes the {target_layer} layer above it")
                continue
            if target_folder is None or target_folder == own_folder:
                continue
            if FOLDERS.get(target_folder) == layer and layer == "runtime":
                continue  # the core's top level and its modules are one folder of the runtime
            if (layer, target_layer) in PRIVATE_ALLOWED:
                continue
            findings.append(f"{where}: reaches into the private headers of {target_folder}")
    return findings


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
    findings = check(root)
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} include(s) against the direction of the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
