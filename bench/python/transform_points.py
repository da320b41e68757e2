"""model.transform on 10M points inside the Finnish triangulation against the C++ figure for the
same model (bench_tin), and the same points split over 1 to 8 threads.

PYTHONPATH=build/python /usr/bin/python3 bench/python/transform_points.py [build]
"""

import concurrent.futures
import os
import re
import subprocess
import sys

import numpy

from common import ROOT, best_of, finland_model, points_in_triangles, source_triangles

COUNT = 10_000_000


def cxx_ns_per_point(build):
    program = build / "bench" / "bench_tin"
    if not program.exists():
        return None
    text = subprocess.run([str(program), "--benchmark_filter=^Transform/finland"], capture_output=True, text=True).stdout
    found = re.search(r"Transform/finland\S*\s+([0-9.]+)", text)
    return float(found.group(1)) if found else None


def main():
    build = ROOT / (sys.argv[1] if len(sys.argv) > 1 else "build")
    model = finland_model()
    points = points_in_triangles(source_triangles(model), COUNT)
    out = numpy.empty_like(points)
    model.transform(points[:1000])  # the first lease makes the thread's copy

    seconds = best_of(3, lambda: model.transform(points))
    into_out = best_of(3, lambda: model.transform(points, out=out))
    work = points.copy()
    in_place = best_of(3, lambda: model.transform(work, out=work), lambda: numpy.copyto(work, points))
    print("10M points inside the Finnish triangulation (1,450 triangles), best of 3, ns per point:")
    print("  transform(xy)            %6.1f" % (seconds / COUNT * 1e9))
    print("  transform(xy, out=out)   %6.1f" % (into_out / COUNT * 1e9))
    print("  transform(xy, out=xy)    %6.1f" % (in_place / COUNT * 1e9))
    cxx = cxx_ns_per_point(build)
    if cxx is not None:
        print("  C++ bench_tin (1M points, in place)  %.1f  -> binding overhead %+.1f ns per point"
              % (cxx, in_place / COUNT * 1e9 - cxx))

    print("threads (each maps its share of the 10M in place; cores: %d):" % os.cpu_count())
    one = None
    for threads in (1, 2, 4, 8):
        work = points.copy()
        parts = numpy.array_split(work, threads)
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:

            def run():
                list(pool.map(lambda part: model.transform(part, out=part), parts))

            run()  # every thread's copy made before timing
            seconds = best_of(3, run, lambda: numpy.copyto(work, points))
        one = one or seconds
        print("  %d thread%s %7.3f s  speed-up %.2f (%.2f of linear)"
              % (threads, " " if threads == 1 else "s", seconds, one / seconds, one / seconds / threads))


if __name__ == "__main__":
    main()
