#!/usr/bin/env python3
"""The include-direction check on small trees: each fault it must name, with
file and line, and the includes it must let through."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_includes  # noqa: E402

# A few real headers for includes to resolve to.
HEADERS = {
    "shell/include/shell/result.h": "",
    "shell/include/shell/text.h": "",
    "shell/include/shell/url.h": "",
    "shell/include/shell/url_pattern.h": "",
    "shell/include/shell/app.h": "",
    "shell/core/url/url_internal.h": "",
    "shell/core/idna/idna.h": "",
    "shell/core/url_pattern/parts.h": "",
    "shell/core/backend.h": "",
}


def run(files: dict[str, str]) -> list[str]:
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for name, text in {**HEADERS, **files}.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return check_includes.check(root)


class IncludeDirection(unittest.TestCase):
    def test_faults_are_named_with_file_and_line(self):
        cases = [
            ("shell/core/text/a.cpp", '#include "shell/text.h"\n#include "shell/url.h"\n',
             "shell/core/text/a.cpp:2: #include \"shell/url.h\": the text layer includes the url layer above it"),
            ("shell/core/idna/a.cpp", '#include "url/url_internal.h"\n',
             "shell/core/idna/a.cpp:1: #include \"url/url_internal.h\": the idna layer includes the url layer above it"),
            ("shell/core/url/a.cpp", '#include "shell/url_pattern.h"\n',
             "shell/core/url/a.cpp:1: #include \"shell/url_pattern.h\": the url layer includes the url_pattern layer"
             " above it"),
            ("shell/include/shell/url_pattern.h", '#include "shell/app.h"\n',
             "shell/include/shell/url_pattern.h:1: #include \"shell/app.h\": the url_pattern layer includes the"
             " runtime layer above it"),
            ("shell/core/authority/a.cpp", '#include "url_pattern/parts.h"\n',
             "shell/core/authority/a.cpp:1: #include \"url_pattern/parts.h\": reaches into the private headers of"
             " core/url_pattern"),
            ("shell/core/url_pattern/a.cpp", "// purpose\n\n#include <gtk/gtk.h>\n",
             "shell/core/url_pattern/a.cpp:3: #include <gtk/gtk.h>: a platform header in the platform-neutral"
             " url_pattern layer"),
            ("shell/core/a.cpp", "#  include <Windows.h>\n",
             "shell/core/a.cpp:1: #include <Windows.h>: a platform header in the platform-neutral runtime layer"),
            ("shell/include/shell/app.h", "#include <webkit2/webkit2.h>\n",
             "shell/include/shell/app.h:1: #include <webkit2/webkit2.h>: a platform header in the platform-neutral"
             " runtime layer"),
        ]
        for name, text, finding in cases:
            with self.subTest(name=name):
                self.assertEqual(run({name: text}), [finding])

    def test_includes_along_the_direction_pass(self):
        files = {
            "shell/core/text/a.cpp": '#include "shell/text.h"\n#include <string>\n',
            "shell/core/url/a.cpp": '#include "url_internal.h"\n#include "idna.h"\n#include "shell/text.h"\n',
            "shell/core/url_pattern/a.cpp": '#include "parts.h"\n#include "shell/url.h"\n',
            "shell/core/a.cpp": '#include "backend.h"\n#include "shell/url_pattern.h"\n#include "page_scripts.h"\n',
            "shell/gtk/a.cpp": '#include <gtk/gtk.h>\n#include "shell/app.h"\n',
            "shell/win32/a.cpp": "#include <windows.h>\n",
        }
        self.assertEqual(run(files), [])


if __name__ == "__main__":
    unittest.main()
