#!/usr/bin/env python3
"""Fails when source text or file names refer to design documents.

Code, comments, tests and file names describe the system in their own words;
they never point at the documents it was designed from. Whole words only,
ignoring case, so that ordinary words such as "special" pass. Data files kept
as their authors wrote them (conformance corpora, Unicode tables) are skipped.
"""
import pathlib
import re
import sys

# Built from pieces so that this file passes its own check.
WORDS = ["s" + "pec", "s" + "pecs", "s" + "pecification", "s" + "pecifications"]
PATTERN = re.compile(r"\b(?:" + "|".join(WORDS) + r")\b|\b" + "P" + r"art\s+[0-9]+\.[0-9]+\b", re.IGNORECASE)
DATA_SUFFIXES = {".json", ".txt", ".bs", ".png", ".ico", ".icns", ".sqlite", ".der", ".pem"}
DIRECTORIES = ["src", "shell", "tests", "tools", "bench", "cmake", "resources", "icons", "docs", "packaging"]


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
    findings = []
    for directory in DIRECTORIES:
        base = root / directory
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            relative = path.relative_to(root)
            if PATTERN.search(str(relative)):
                findings.append(f"{relative}: file name")
            if not path.is_file() or path.suffix.lower() in DATA_SUFFIXES:
                continue
            try:
                text = path.read_text(encoding="utf-8")
            except (UnicodeDecodeError, OSError):
                continue
            for number, line in enumerate(text.splitlines(), 1):
                match = PATTERN.search(line)
                if match:
                    findings.append(f"{relative}:{number}: \"{match.group(0)}\": {line.strip()[:120]}")
    for finding in findings:
        print(finding)
    print(f"{len(findings)} finding(s)" if findings else "no findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
