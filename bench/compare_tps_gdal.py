#!/usr/bin/env python3
"""fit --method tps against gdaltransform -tps.

For 50, 500 and 5,000 control points of a smooth distortion: the time `pwxform fit --method tps`
takes and the pieces it makes; then one million points inside the control points' box mapped
by `pwxform transform` through that model and by `gdaltransform -tps` through the same control
points, both from a file on stdin to a file on stdout, timed in the same run. Prints the ratio
of the two times and the largest distance between the two answers beside the fit's tolerance.
Both tools spend much of their time reading and printing text, so each is also run on a model
of three control points (an affine for both), and the "mapping" ratio compares the two times
less that baseline of their own.

Needs gdal-bin (gdaltransform). Usage: bench/compare_tps_gdal.py [--pwxform PATH] [--points N]
[--counts 50,500,5000]
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile
import time


def control_points(count, seed):
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        x, y = rng.uniform(0, 4000), rng.uniform(0, 3000)
        X = 500000 + 2 * x + 40 * math.sin(x / 700) + 0.00001 * x * y
        Y = 6700000 - 2 * y + 30 * math.cos(y / 500)
        lines.append("%.17g %.17g %.17g %.17g\n" % (x, y, X, Y))
    return lines


def timed(command, stdin_path, stdout_path):
    with open(stdin_path, "rb") as given, open(stdout_path, "wb") as taken:
        start = time.perf_counter()
        subprocess.run(command, stdin=given, stdout=taken, stderr=subprocess.PIPE, check=True)
        return time.perf_counter() - start


def read_points(path):
    points = []
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            points.append((float(fields[0]), float(fields[1])))
    return points


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pwxform", default=os.path.join("build", "tools", "pwxform", "pwxform"))
    parser.add_argument("--points", type=int, default=1000000)
    parser.add_argument("--counts", default="50,500,5000")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        rng = random.Random(7)
        inputs = os.path.join(folder, "points.txt")
        with open(inputs, "w") as out:
            for _ in range(args.points):
                out.write("%.17g %.17g\n" % (rng.uniform(0, 4000), rng.uniform(0, 3000)))
        # The text baseline of each tool: three control points, an affine.
        three = ["0 0 500000 6700000\n", "4000 0 508000 6700000\n", "0 3000 500000 6694000\n"]
        three_path, three_model = os.path.join(folder, "three.txt"), os.path.join(folder, "three.pwm")
        with open(three_path, "w") as out:
            out.writelines(three)
        subprocess.run([args.pwxform, "fit", three_path, "-o", three_model], capture_output=True, check=True)
        scratch = os.path.join(folder, "scratch.txt")
        ours_base = timed([args.pwxform, "transform", "-m", three_model], inputs, scratch)
        theirs_base = timed(["gdaltransform", "-tps"] + sum((["-gcp"] + l.split() for l in three), []), inputs, scratch)
        print("%d points; text baseline: pwxform %.2f s, gdaltransform %.2f s" % (args.points, ours_base, theirs_base))
        print("%8s %9s %9s %10s %10s %10s %8s %8s %12s %9s" % ("controls", "fit s", "pieces", "tolerance", "pwxform s",
                                                               "gdal s", "ratio", "mapping", "largest diff", "within T"))
        for count in (int(c) for c in args.counts.split(",")):
            gcps = control_points(count, count)
            gcp_path, model = os.path.join(folder, "g.txt"), os.path.join(folder, "m.pwm")
            with open(gcp_path, "w") as out:
                out.writelines(gcps)
            start = time.perf_counter()
            fit = subprocess.run([args.pwxform, "fit", gcp_path, "-o", model, "--method", "tps"],
                                 capture_output=True, text=True, check=True)
            fit_seconds = time.perf_counter() - start
            pieces = int(fit.stdout.split(" control points, ")[1].split(" ")[0])
            tolerance = float(fit.stdout.split("(tolerance ")[1].split(")")[0])

            ours, theirs = os.path.join(folder, "ours.txt"), os.path.join(folder, "theirs.txt")
            ours_seconds = timed([args.pwxform, "transform", "-m", model], inputs, ours)
            gcp_arguments = []
            for line in gcps:
                gcp_arguments += ["-gcp"] + line.split()
            theirs_seconds = timed(["gdaltransform", "-tps"] + gcp_arguments, inputs, theirs)

            largest = max(math.hypot(a[0] - b[0], a[1] - b[1]) for a, b in zip(read_points(ours), read_points(theirs)))
            mapping = (theirs_seconds - theirs_base) / max(ours_seconds - ours_base, 1e-3)
            print("%8d %9.2f %9d %10.3g %10.2f %10.2f %7.1fx %7.1fx %12.3g %9s" % (
                count, fit_seconds, pieces, tolerance, ours_seconds, theirs_seconds, theirs_seconds / ours_seconds,
                mapping, largest, "yes" if largest <= tolerance else "NO"))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
