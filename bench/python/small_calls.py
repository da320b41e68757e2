"""Calls of 1, 100 and 10,000 points through both published triangulations: the package's
Model.transform against pyproj's tinshift on the same files and points, in one run, the two
taking turns. Each figure is the best of 5 rounds of many calls; the ratio is ours over pyproj's.

PYTHONPATH=build/python /usr/bin/python3 bench/python/small_calls.py
"""

import time

import numpy
import pyproj

import piecewise
from common import FINLAND, NORWAY, points_in_triangles, source_triangles

ROUNDS = 5
POINTS_PER_ROUND = 200000  # about this many points per round and size, at least 50 calls


def per_point(call, pool, n):
    """Best of ROUNDS: seconds per point for calls of n points taken in turn from the pool."""
    calls = max(50, POINTS_PER_ROUND // n)
    starts = [(k * n) % (len(pool) - n + 1) for k in range(calls)]
    best = float("inf")
    for _ in range(ROUNDS):
        began = time.perf_counter()
        for start in starts:
            call(pool, start, n)
        best = min(best, (time.perf_counter() - began) / (calls * n))
    return best


def main():
    print("| triangulation | points per call | ours ns/pt | pyproj ns/pt | ours/pyproj |")
    print("|---|---|---|---|---|")
    for name, path in (("Finland", FINLAND), ("Norway", NORWAY)):
        ours = piecewise.Model.from_tin(path)
        theirs = pyproj.Transformer.from_pipeline("+proj=tinshift +file=%s" % path)
        pool = points_in_triangles(source_triangles(ours), 1 << 16)
        xs, ys = pool[:, 0].copy(), pool[:, 1].copy()

        def ours_call(points, start, n):
            ours.transform(points[start:start + n])

        def theirs_call(points, start, n):
            theirs.transform(xs[start:start + n], ys[start:start + n])

        mine = ours.transform(pool[:1000])
        tx, ty = theirs.transform(xs[:1000], ys[:1000])
        difference = numpy.abs(numpy.column_stack([tx, ty]) - mine).max()
        for n in (1, 100, 10000):
            a = per_point(ours_call, pool, n)
            b = per_point(theirs_call, pool, n)
            print("| %s | %d | %.0f | %.0f | %.2f |" % (name, n, a * 1e9, b * 1e9, a / b), flush=True)
        print("| %s | largest difference | %.2g | | |" % (name, difference))


if __name__ == "__main__":
    main()
