"""piecewise.dask on local clusters of 2 and 4 worker processes (one thread each) against one
process mapping the same points with one thread. The points are made where they are mapped and
only sums come back, so the figures are the mapping, not the transfers; the time the cluster
spends making and summing the points alone is measured and shown beside.

PYTHONPATH=build/python /usr/bin/python3 bench/python/dask_cluster.py [millions of points, default 100]
"""

import sys
import time

import dask.array
import distributed
import numpy

import piecewise.dask
from common import finland_model

CHUNK = 2_000_000


def finnish_points(count):
    state = dask.array.random.RandomState(5)
    x = state.uniform(3.05e6, 3.75e6, size=(count, 1), chunks=(CHUNK, 1))
    y = state.uniform(6.6e6, 7.8e6, size=(count, 1), chunks=(CHUNK, 1))
    return dask.array.concatenate([x, y], axis=1).rechunk((CHUNK, 2))


def timed(call):
    start = time.perf_counter()
    value = call()
    return time.perf_counter() - start, value


def main():
    count = int(float(sys.argv[1]) * 1e6) if len(sys.argv) > 1 else 100_000_000
    model = finland_model(default="affine")
    points = finnish_points(count)
    mapped_sum = piecewise.dask.transform(points, model).sum(axis=0)

    # One process, one thread: each chunk made, then mapped (only the mapping is timed).
    single = 0.0
    total = numpy.zeros(2)
    for block in points.to_delayed().ravel():
        chunk = block.compute(scheduler="sync")
        seconds, mapped = timed(lambda: model.transform(chunk, out=chunk))
        single += seconds
        total += mapped.sum(axis=0)
    print("%d points over the Finnish triangulation, chunks of %d:" % (count, CHUNK))
    print("  one process, one thread: %7.2f s mapping" % single)

    for workers in (2, 4):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, memory_limit="4GiB") as cluster, \
                distributed.Client(cluster) as client:
            client.compute(piecewise.dask.transform(finnish_points(CHUNK * workers), model).sum(), sync=True)  # warm
            made, _ = timed(lambda: client.compute(points.sum(axis=0), sync=True))
            seconds, result = timed(lambda: client.compute(mapped_sum, sync=True))
        same = numpy.allclose(result, total, rtol=1e-12)
        mapping = seconds - made
        print("  %d workers: %7.2f s in all, %.2f s of it making and summing the points; mapping %.2f s, %.2fx one "
              "process (%s sums as one process)" % (workers, seconds, made, mapping, single / mapping,
                                                    "same" if same else "DIFFERENT"))


if __name__ == "__main__":
    main()
