"""The README's Python examples run as printed."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

import piecewise

SOURCE_ROOT = pathlib.Path(__file__).resolve().parents[2]


def _examples():
    text = (SOURCE_ROOT / "README.md").read_text()
    python = text[text.index("\n## Python\n"):]
    python = python[: python.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", python, re.S)


def test_the_dask_example_runs_as_printed_in_a_script(tmp_path):
    pytest.importorskip("distributed")
    (example,) = [e for e in _examples() if "piecewise.dask.transform(" in e]
    assert 'if __name__ == "__main__":' in example
    script = tmp_path / "dask_example.py"
    script.write_text(example)
    package = str(pathlib.Path(piecewise.__file__).resolve().parents[1])
    environment = dict(os.environ, PYTHONPATH=package, PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run([sys.executable, str(script)], cwd=SOURCE_ROOT, env=environment, capture_output=True,
                          text=True, timeout=280)
    assert done.returncode == 0, done.stderr[-3000:]
    mapped, outside = (int(n) for n in re.fullmatch(r"(\d+) points mapped, (\d+) outside the triangulation\n",
                                                     done.stdout).groups())
    assert mapped + outside == 10_000_000
    assert 0 < outside < 2_000_000  # the box reaches beyond Finland: those points get no image


def test_the_cluster_cog_example_runs_as_printed_in_a_script(tmp_path):
    pytest.importorskip("distributed")
    pytest.importorskip("rioxarray")
    (example,) = [e for e in _examples() if "warp_to_file" in e]
    assert 'if __name__ == "__main__":' in example
    script = tmp_path / "cog_example.py"
    script.write_text(example)
    (tmp_path / "data").symlink_to(SOURCE_ROOT / "data")  # as from the source tree, writing beside the script
    package = str(pathlib.Path(piecewise.__file__).resolve().parents[1])
    environment = dict(os.environ, PYTHONPATH=package, PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, env=environment, capture_output=True,
                          text=True, timeout=280)
    assert done.returncode == 0, done.stderr[-3000:]
    assert "100% Completed" in done.stdout
    width, height, overviews = (int(n) for n in re.search(r"^layout COG size (\d+) (\d+) overviews (\d+)$",
                                                          done.stdout, re.M).groups())
    assert width > 256 and height > 256 and overviews >= 1
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cog_example.py", "data", "sample-cog.tif"]
