#!/usr/bin/env python3
"""warp-vector against ogr2ogr -gcp -tps and ogr2ogr -gcp -order 1.

100,000 square parcels (a 317 x 317 grid, less the last few) in a GeoPackage over a model fitted
to 500 control points of a smooth distortion: `pwxform warp-vector` with exact segments (every
edge split where it crosses a triangle) and with --no-split, against ogr2ogr with the same 500
control points as -gcp, through their thin-plate spline (-tps) and through a least-squares
affine (-order 1), GeoPackage out for all. One run each, timed in the same run, with each
run's peak memory; prints the ratios and the vertices written.

Needs gdal-bin (ogr2ogr) and Python's osgeo (python3-gdal). Usage:
bench/compare_vector_ogr2ogr.py [--pwxform PATH] [--parcels N] [--points N]
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile
import time

from osgeo import ogr


def control_points(count, seed):
    rng = random.Random(seed)
    points = []
    for _ in range(count):
        x, y = rng.uniform(0, 4000), rng.uniform(0, 3000)
        X = 500000 + 2 * x + 40 * math.sin(x / 700) + 0.00001 * x * y
        Y = 6700000 - 2 * y + 30 * math.cos(y / 500)
        points.append((x, y, X, Y))
    return points


def write_parcels(path, count):
    side = math.ceil(math.sqrt(count))
    # Inside the control points' hull, so that every tool maps every parcel.
    x0, y0, width, height = 400.0, 300.0, 3200.0, 2400.0
    driver = ogr.GetDriverByName("GPKG")
    dataset = driver.CreateDataSource(path)
    layer = dataset.CreateLayer("parcels", geom_type=ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("parcel", ogr.OFTInteger))
    dataset.StartTransaction()
    made = 0
    for i in range(side):
        for j in range(side):
            if made == count:
                break
            xa, xb = x0 + width * i / side, x0 + width * (i + 1) / side
            ya, yb = y0 + height * j / side, y0 + height * (j + 1) / side
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetField("parcel", made)
            feature.SetGeometry(
                ogr.CreateGeometryFromWkt(
                    "POLYGON ((%r %r,%r %r,%r %r,%r %r,%r %r))" % (xa, ya, xb, ya, xb, yb, xa, yb, xa, ya)
                )
            )
            layer.CreateFeature(feature)
            made += 1
    dataset.CommitTransaction()
    dataset = None


def run(command):
    """Wall time in seconds and peak memory in MB of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command[:6]), error))
    return elapsed, usage.ru_maxrss / 1024


def vertices(path):
    dataset = ogr.Open(path)
    layer = dataset.GetLayer(0)
    total = 0
    for feature in layer:
        total += feature.GetGeometryRef().GetGeometryRef(0).GetPointCount() - 1
    return total, layer.GetFeatureCount()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--pwxform", default=os.path.join(here, "..", "build", "tools", "pwxform", "pwxform"))
    parser.add_argument("--parcels", type=int, default=100_000)
    parser.add_argument("--points", type=int, default=500)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        points = control_points(args.points, 3)
        gcps = os.path.join(folder, "points.gcps")
        with open(gcps, "w") as f:
            f.writelines("%.17g %.17g %.17g %.17g\n" % p for p in points)
        parcels = os.path.join(folder, "parcels.gpkg")
        write_parcels(parcels, args.parcels)
        model = os.path.join(folder, "m.pwm")
        subprocess.run([args.pwxform, "fit", gcps, "-o", model], check=True, stdout=subprocess.DEVNULL)
        gcp_arguments = []
        for x, y, X, Y in points:
            gcp_arguments += ["-gcp", repr(x), repr(y), repr(X), repr(Y)]
        runs = [
            ("warp-vector (exact segments)", [args.pwxform, "warp-vector", "-m", model, parcels]),
            ("warp-vector --no-split", [args.pwxform, "warp-vector", "--no-split", "-m", model, parcels]),
            ("ogr2ogr -gcp -tps", ["ogr2ogr", "-tps", *gcp_arguments]),
            ("ogr2ogr -gcp -order 1", ["ogr2ogr", "-order", "1", *gcp_arguments]),
        ]
        results = []
        for index, (label, command) in enumerate(runs):
            out = os.path.join(folder, "out%d.gpkg" % index)
            # warp-vector takes IN OUT; ogr2ogr takes OUT IN.
            full = command + [out] if command[0] == args.pwxform else command + [out, parcels]
            seconds, megabytes = run(full)
            count, features = vertices(out)
            results.append((label, seconds, megabytes, count, features))
        print("%d parcels over a model from %d control points (%s)" % (args.parcels, args.points, "one run each"))
        print("| run | seconds | peak MB | vertices out | features |")
        print("|---|---|---|---|---|")
        for label, seconds, megabytes, count, features in results:
            print("| %s | %.2f | %.0f | %d | %d |" % (label, seconds, megabytes, count, features))
        exact = results[0][1]
        print("exact warp-vector / ogr2ogr -tps: %.2f" % (exact / results[2][1]))
        print("exact warp-vector / ogr2ogr -order 1: %.2f" % (exact / results[3][1]))
        print("warp-vector --no-split / ogr2ogr -order 1: %.2f" % (results[1][1] / results[3][1]))


if __name__ == "__main__":
    main()
