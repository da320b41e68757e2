#!/usr/bin/env python3
"""The layering check on small trees: it passes a tree in order and names each fault of one that
is not (an upward include, a cycle, a private header in a public one or in the tool)."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layering.py")


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stderr


IN_ORDER = {
    "kit/host/HostReport.h": "#pragma once\n",
    "kit/model/Model.cpp": '#include "model/Model.h"\n#include "host/HostReport.h"\n#include "piecewise/kit/Model.h"\n',
    "kit/model/Model.h": "#pragma once\n",
    "kit/fit/Fit.cpp": '#include "model/Model.h"\n',
    "kit/include/piecewise/kit/Model.h": '#include "piecewise/kit/Api.h"\n',
    "tools/pwxform/main.cpp": '#include "Own.h"\n#include "piecewise/kit/Model.h"\n',
}


class CheckLayering(unittest.TestCase):
    def test_a_tree_in_order_passes(self):
        self.assertEqual(run_check(IN_ORDER), (0, ""))

    def test_each_fault_is_named_with_its_file_line_and_include(self):
        cases = [
            ("kit/model/Copy.cpp", '\n#include "fit/Fit.h"\n',
             'kit/model/Copy.cpp:2: includes "fit/Fit.h": fit is above model'),
            ("kit/include/piecewise/kit/Fit.h", '#include "fit/FitChoices.h"\n',
             'kit/include/piecewise/kit/Fit.h:1: includes "fit/FitChoices.h": a public header includes public '
             'headers only'),
            ("tools/pwxform/CommandFit.cpp", '#include "model/ModelFile.h"\n',
             'tools/pwxform/CommandFit.cpp:1: includes "model/ModelFile.h": the tool uses the public kit only'),
            ("kit/extra/Thing.cpp", "\n", "kit/extra/: a folder the order does not place"),
        ]
        for path, text, fault in cases:
            with self.subTest(path=path):
                code, err = run_check({**IN_ORDER, path: text})
                self.assertEqual(code, 1)
                self.assertIn("check-layering: " + fault, err)

    def test_a_cycle_is_named(self):
        code, err = run_check({**IN_ORDER, "kit/model/Copy.cpp": '#include "fit/Fit.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("the kit's folders include each other in a cycle: fit -> model -> fit", err)


if __name__ == "__main__":
    unittest.main()
