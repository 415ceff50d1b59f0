#!/usr/bin/env python3
"""The layering check on small trees: it reports each upward include and link, and only those.

    check_layers_test.py PATH_OF_check-layers.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

# (name, files under src/ as {path: text}, expected faults as (file or target, reached name)).
INCLUDE_CASES = [
    ("browse reaches app", {"browse/v/View.cpp": '#include "app/ui/Dlg.h"\n'},
     [("browse/v/View.cpp", "app/ui/Dlg.h")]),
    ("browse reaches download", {"browse/s/Logic.cpp": '#include "download/t/Texts.h"\n'},
     [("browse/s/Logic.cpp", "download/t/Texts.h")]),
    ("common reaches platform", {"common/utf.h": '#  include "platform/x.h"\n'},
     [("common/utf.h", "platform/x.h")]),
    ("angle brackets count too", {"script/h/Host.cpp": "#include <browse/list/L.h>\n"},
     [("script/h/Host.cpp", "browse/list/L.h")]),
    ("a relative path that lands higher",
     {"platform/p/P.cpp": '#include "../../app/Frame.h"\n', "app/Frame.h": ""},
     [("platform/p/P.cpp", "../../app/Frame.h")]),
    ("app reaches every floor below",
     {"app/A.cpp": "".join(f'#include "{f}/x.h"\n'
                           for f in ("download", "browse", "script", "platform", "common"))}, []),
    ("own floor, own folder, system headers",
     {"browse/v/View.cpp": '#include "browse/list/L.h"\n#include "Local.h"\n#include <vector>\n'
                           "#include <QString>\n", "browse/v/Local.h": ""}, []),
    ("a name that only starts like a floor", {"common/c.cpp": '#include "application/x.h"\n'}, []),
    ("text that is not an include", {"common/c.cpp": '// see "app/x.h"\nconst char* s = "app/x.h";\n'},
     []),
]

# Targets as (name, folder under the tree, link items); expected faults as (target, linked).
LINK_CASES = [
    ("a browse library links an app library",
     [("vl_b", "src/browse", ["vl_a"]), ("vl_a", "src/app", [])], [("vl_b", "vl_a")]),
    ("private links count",
     [("vl_b", "src/browse", ["$<LINK_ONLY:vl_d>"]), ("vl_d", "src/download", [])],
     [("vl_b", "vl_d")]),
    ("links inside generator expressions count",
     [("vl_p", "src/platform/http", ["$<TARGET_NAME_IF_EXISTS:vl_s>"]),
      ("vl_s", "src/script/host", [])], [("vl_p", "vl_s")]),
    ("an interface library links higher",
     [("vl_api", "src/common", ["vl_b"]), ("vl_b", "src/browse", [])], [("vl_api", "vl_b")]),
    ("links down and sideways are fine",
     [("vl_a", "src/app", ["vl_b", "vl_a2"]), ("vl_a2", "src/app/ui", ["vl_c"]),
      ("vl_b", "src/browse", ["vl_c", "Qt6::Widgets", "-lfoo"]), ("vl_c", "src/common", [])], []),
    ("tests and tools are outside the floors",
     [("test_x", "tests/browse", ["vl_a"]), ("vl_b", "src/browse", ["vl_fixture"]),
      ("vl_fixture", "tests/support", []), ("vl_a", "src/app", [])], []),
]


def run_checker(tree, links=None):
    args = [sys.executable, CHECKER, os.path.join(tree, "src")]
    if links is not None:
        args.append(links)
    return subprocess.run(args, capture_output=True, text=True)


def write_tree(tree, files):
    os.makedirs(os.path.join(tree, "src"), exist_ok=True)
    for path, text in files.items():
        full = os.path.join(tree, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def fault_lines(output):
    return [line for line in output.splitlines() if " of the higher floor " in line]


class IncludeCheck(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in INCLUDE_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                write_tree(tree, files)
                result = run_checker(tree)
                lines = fault_lines(result.stdout)
                self.assertEqual(len(lines), len(expected), result.stdout)
                for (file, included), line in zip(expected, lines):
                    self.assertTrue(line.startswith(file + ":"), line)
                    self.assertIn(f'"{included}"', line)
                self.assertEqual(result.returncode, 1 if expected else 0, result.stdout)


class LinkCheck(unittest.TestCase):
    def test_cases(self):
        for name, targets, expected in LINK_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                write_tree(tree, {})
                rows = []
                for target, folder, items in targets:
                    full = os.path.join(tree, folder)
                    os.makedirs(full, exist_ok=True)
                    rows.append(f"{target}\t{full}\t")
                    rows += [f"{target}\t{full}\t{item}" for item in items]
                links = os.path.join(tree, "links.tsv")
                with open(links, "w", encoding="utf-8") as out:
                    out.write("\n".join(rows) + "\n")
                result = run_checker(tree, links)
                lines = fault_lines(result.stdout)
                self.assertEqual(len(lines), len(expected), result.stdout)
                for (target, linked), line in zip(expected, lines):
                    self.assertTrue(line.startswith(f"{target} ("), line)
                    self.assertIn(f" links {linked} ", line)
                self.assertEqual(result.returncode, 1 if expected else 0, result.stdout)


class Usage(unittest.TestCase):
    def test_a_missing_source_folder_is_an_error_not_a_pass(self):
        with tempfile.TemporaryDirectory() as tree:
            self.assertEqual(run_checker(tree).returncode, 2)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
