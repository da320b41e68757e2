"""Fixtures: the project's sample data and, in a build tree, the tool to compare with."""

import os
import pathlib
import subprocess

import numpy
import pytest

import piecewise

SOURCE_ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = SOURCE_ROOT / "data"


def _tool_path():
    named = os.environ.get("PWXFORM")
    if named:
        return pathlib.Path(named)
    # build/python/piecewise/_piecewise*.so -> build/tools/pwxform/pwxform
    build = pathlib.Path(piecewise._piecewise.__file__).resolve().parents[2]
    return build / "tools" / "pwxform" / "pwxform"


@pytest.fixture(scope="session")
def data():
    return DATA


@pytest.fixture(scope="session")
def tool():
    path = _tool_path()
    if not path.exists():
        pytest.skip("the pwxform tool is not beside this package (set PWXFORM to compare with it)")

    def run(*arguments, stdin=None):
        done = subprocess.run([str(path), *map(str, arguments)], input=stdin, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


@pytest.fixture(scope="session")
def sample_model(data):
    return piecewise.Model.from_control_points(data / "sample.gcps")


@pytest.fixture(scope="session")
def sample_points(data):
    """Control points of the sample: (source, target) arrays."""
    rows = [line.split() for line in (data / "sample.gcps").read_text().splitlines()]
    numbers = numpy.array([[float(v) for v in row] for row in rows if row and row[0][0].isdigit()])
    return numbers[:, :2].copy(), numbers[:, 2:].copy()


@pytest.fixture(scope="session")
def scattered(sample_points):
    """Points over the sample's extent and well beyond it, reproducible."""
    source = sample_points[0]
    low, high = source.min(axis=0) - 50, source.max(axis=0) + 50
    generator = numpy.random.default_rng(7)
    return generator.uniform(low, high, size=(5000, 2))
