#!/usr/bin/env python3
"""The link graph that the build writes holds what the INTERFACE libraries of src/ link: those
are all the links such a library has, so a graph without them would let an upward reach pass.

    link_graph_test.py SRC_DIR LINKS_FILE
"""

import os
import re
import sys
import unittest

SRC_DIR = None
LINKS_FILE = None

INTERFACE_LIBRARY = re.compile(r"\badd_library\(\s*([A-Za-z0-9_.+-]+)\s+INTERFACE\b")
LINK_CALL = re.compile(r"\btarget_link_libraries\(([^)]*)\)")
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


def cmake_texts(src_dir):
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        if "CMakeLists.txt" in files:
            with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as text:
                # Comments could hold anything that looks like a call.
                yield "\n".join(line.split("#", 1)[0] for line in text)


def interface_links(src_dir):
    """{INTERFACE library: the items it links INTERFACE} as the CMake files name them."""
    texts = list(cmake_texts(src_dir))
    libraries = {name for text in texts for name in INTERFACE_LIBRARY.findall(text)}
    links = {name: [] for name in libraries}
    for text in texts:
        for call in LINK_CALL.findall(text):
            words = call.split()
            if not words or words[0] not in links:
                continue
            scope = None
            for word in words[1:]:
                if word in KEYWORDS:
                    scope = word
                elif scope == "INTERFACE":
                    links[words[0]].append(word)
    return links


def graph_rows(links_file):
    rows = {}
    with open(links_file, encoding="utf-8") as text:
        for line in text:
            target, _, item = (line.rstrip("\n").split("\t") + ["", ""])[:3]
            if target:
                rows.setdefault(target, set())
                if item:
                    rows[target].add(item)
    return rows


class GeneratedGraph(unittest.TestCase):
    def test_it_holds_every_link_of_the_interface_libraries(self):
        links = interface_links(SRC_DIR)
        rows = graph_rows(LINKS_FILE)
        # Without an INTERFACE library that links something this test would check nothing.
        self.assertTrue(any(links.values()), f"no INTERFACE library with links in {SRC_DIR}")
        for library, items in sorted(links.items()):
            with self.subTest(library):
                self.assertIn(library, rows, f"{library} is missing from {LINKS_FILE}")
                self.assertEqual(sorted(set(items) - rows[library]), [])


if __name__ == "__main__":
    SRC_DIR, LINKS_FILE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
