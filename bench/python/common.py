"""Shared by the Python benchmarks: the bundled inputs and points spread over them."""

import pathlib
import time

import numpy

import piecewise

ROOT = pathlib.Path(__file__).resolve().parents[2]
FINLAND = ROOT / "data" / "tin" / "fi_nls_ykj_etrs35fin.json"
NORWAY = ROOT / "data" / "tin" / "no_kv_ETRS89NO_NGO48_TIN.json"
SAMPLE_GCPS = ROOT / "data" / "sample.gcps"


def source_triangles(model):
    """(T, 3, 2): the source triangle of each piece after the default one."""
    return numpy.array([piece.source[0][0] for piece in model.pieces[1:]])


def points_in_triangles(triangles, count, seed=5):
    """count points uniform by area over the triangles, in random order."""
    generator = numpy.random.default_rng(seed)
    a, b, c = triangles[:, 0], triangles[:, 1], triangles[:, 2]
    area = numpy.abs((b - a)[:, 0] * (c - a)[:, 1] - (c - a)[:, 0] * (b - a)[:, 1])
    chosen = generator.choice(len(triangles), size=count, p=area / area.sum())
    u, v = generator.random(count), generator.random(count)
    flip = u + v > 1
    u[flip], v[flip] = 1 - u[flip], 1 - v[flip]
    return a[chosen] + u[:, None] * (b - a)[chosen] + v[:, None] * (c - a)[chosen]


def best_of(runs, call, setup=None):
    """The shortest of runs timings of call(), in seconds; setup() runs untimed before each."""
    best = float("inf")
    for _ in range(runs):
        if setup is not None:
            setup()
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def finland_model(default="identity"):
    return piecewise.Model.from_tin(FINLAND, default=default)
