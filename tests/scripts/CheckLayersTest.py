#!/usr/bin/env python3
"""scripts/check-layers.py against a small tree (tests/data/layers) that keeps
its layers, and against copies of it with one wrong include each."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-layers.py")
FIXTURE = os.path.join(HERE, "..", "data", "layers")


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="check-layers-")
        self.addCleanup(shutil.rmtree, self.tree)
        shutil.copytree(FIXTURE, self.tree, dirs_exist_ok=True)

    def run_check(self):
        return subprocess.run([sys.executable, SCRIPT, self.tree], capture_output=True, text=True)

    def append(self, path, line):
        full = os.path.join(self.tree, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a", encoding="utf-8") as source:
            source.write(line + "\n")

    def test_a_tree_that_keeps_its_layers_passes(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_one_wrong_include_fails_and_names_it(self):
        cases = [
            # A widget reaching up into the design tools.
            ("Canvas/UI/Widgets/Button.h", '#include "Canvas/UI/Design/DesignMode.h"',
             "Canvas/UI/Widgets/Button.h:4: kvwidgets may not include Canvas/UI/Design/DesignMode.h (kvdesign); "
             "kvwidgets may use: kvplatform kvcanvas"),
            # A widget speaking X11 itself.
            ("Canvas/UI/Widgets/Button.h", "#include <X11/Xlib.h>",
             "Canvas/UI/Widgets/Button.h:4: X11 and GL header <X11/Xlib.h> outside platform/linux/x11/"),
            # Text shaped or ordered outside the font back end.
            ("Canvas/UI/Window.h", "#include <hb-ft.h>",
             "Canvas/UI/Window.h:4: FreeType, fontconfig, HarfBuzz and FriBidi header <hb-ft.h> outside "
             "platform/linux/fonts/"),
            ("Canvas/UI/Widgets/Button.h", "#include <fribidi.h>",
             "Canvas/UI/Widgets/Button.h:4: FreeType, fontconfig, HarfBuzz and FriBidi header <fribidi.h> outside "
             "platform/linux/fonts/"),
            # The widgets' tests are held to the widgets' layer.
            ("tests/Canvas/UI/Widgets/ButtonTest.cpp", '#include "Canvas/UI/Design/DesignMode.h"',
             "tests/Canvas/UI/Widgets/ButtonTest.cpp:2: kvwidgets may not include Canvas/UI/Design/DesignMode.h"),
            # The Linux side is reached through the interfaces in platform/.
            ("Canvas/UI/Window.h", '#include "platform/linux/Files.h"',
             "Canvas/UI/Window.h:4: platform/linux/Files.h is private to platform/linux/"),
            # Product code never includes test code.
            ("Canvas/UI/Window.h", '#include "tests/Canvas/UI/Widgets/ButtonTest.cpp"',
             "Canvas/UI/Window.h:4: product code includes tests/Canvas/UI/Widgets/ButtonTest.cpp"),
            # A folder no line names would stay out of the build.
            ("Canvas/UI/Widgets/Lists/ListBox.h", "#pragma once",
             "Canvas/UI/Widgets/Lists/ListBox.h: its folder is on no line of cmake/layers.txt"),
        ]
        for path, line, message in cases:
            with self.subTest(line=line, path=path):
                self.setUp()
                self.append(path, line)
                result = self.run_check()
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(message, result.stderr)
                self.assertIn("check-layers: 1 fault(s)", result.stderr)

    def test_a_back_ends_tests_may_include_its_private_headers(self):
        self.append("platform/linux/x11/X11Display.h", "#pragma once")
        self.append("tests/platform/linux/x11/X11DisplayTest.cpp", '#include "platform/linux/x11/X11Display.h"')
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_cycle_in_the_table_is_refused(self):
        self.append("cmake/layers.txt", "kvloop  Canvas/UI/Loop  -> kvlater")
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("kvloop uses kvlater, which is not a target on a line above it", result.stderr)


if __name__ == "__main__":
    unittest.main()
