"""What the table generators share: writing their output, or with --check
telling whether the committed file is what they would write."""
import sys


def write_or_check(path, text, regenerate):
    """Writes `text` to `path`; with --check on the command line, writes
    nothing and returns 1 when `path` differs, naming `regenerate` as the
    command that brings it up to date. Returns the exit status."""
    if "--check" in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{path} is out of date: run {regenerate}")
                return 1
        print(f"{path} is up to date")
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0
