"""The package against scikit-image's PiecewiseAffineTransform on the same triangles, and against
pyproj's tinshift on the Finnish triangulation, on the same points; the answers are compared too.

PYTHONPATH=build/python /usr/bin/python3 bench/python/peers.py
"""

import json
import warnings

import numpy
import pyproj
import skimage.transform

import piecewise
from common import FINLAND, NORWAY, SAMPLE_GCPS, best_of, finland_model, points_in_triangles, source_triangles


def against_scikit_image(name, source, target, count):
    ours = piecewise.Model.fit(source, target)
    theirs = skimage.transform.PiecewiseAffineTransform()
    theirs.estimate(source, target)
    points = points_in_triangles(source_triangles(ours), count)
    mine = ours.transform(points)
    difference = numpy.abs(theirs(points) - mine).max()
    ours_s = best_of(3, lambda: ours.transform(points))
    theirs_s = best_of(1, lambda: theirs(points))
    print("  %-28s %8d points  ours %6.1f ns/pt  scikit-image %7.1f ns/pt  %5.0fx  (largest difference %.2g)"
          % (name, count, ours_s / count * 1e9, theirs_s / count * 1e9, theirs_s / ours_s, difference))
    # Where the two triangulations pick different diagonals (four points on one circle), the
    # answers differ inside those quadrilaterals; elsewhere they agree to rounding.


def against_tinshift(count):
    ours = finland_model()
    points = points_in_triangles(source_triangles(ours), count)
    theirs = pyproj.Transformer.from_pipeline("+proj=tinshift +file=%s" % FINLAND)
    x, y = points[:, 0].copy(), points[:, 1].copy()
    tx, ty = theirs.transform(x, y)
    difference = numpy.abs(numpy.column_stack([tx, ty]) - ours.transform(points)).max()
    ours_s = best_of(3, lambda: ours.transform(points))
    # pyproj maps separate x and y arrays; inplace=True spares it the copies, as out=xy spares ours.
    work_x, work_y = x.copy(), y.copy()

    def reset():
        numpy.copyto(work_x, x)
        numpy.copyto(work_y, y)

    theirs_s = best_of(3, lambda: theirs.transform(work_x, work_y, inplace=True), reset)
    work = points.copy()
    ours_in_place = best_of(3, lambda: ours.transform(work, out=work), lambda: numpy.copyto(work, points))
    print("  Finland, 1,450 triangles          %9d points  ours %7.1f ns/pt (in place %.1f)  pyproj tinshift %7.1f ns/pt"
          "  %5.1fx (in place %.1fx)  (largest difference %.2g)"
          % (count, ours_s / count * 1e9, ours_in_place / count * 1e9, theirs_s / count * 1e9, theirs_s / ours_s,
             theirs_s / ours_in_place, difference))


def main():
    warnings.simplefilter("ignore", DeprecationWarning)  # scikit-image's use of SciPy's Delaunay
    print("scikit-image PiecewiseAffineTransform, the same control points (so the same Delaunay triangles):")
    rows = [line.split() for line in SAMPLE_GCPS.read_text().splitlines()]
    gcps = numpy.array([[float(v) for v in row] for row in rows if row and row[0][0].isdigit()])
    against_scikit_image("sample, 106 triangles", gcps[:, :2], gcps[:, 2:], 1_000_000)
    for name, path, count in (("Finnish vertices", FINLAND, 200_000), ("Norwegian vertices", NORWAY, 100_000)):
        vertices = numpy.array([v[:4] for v in json.loads(path.read_text())["vertices"]], dtype=float)
        # A vertex listed twice with two targets cannot be fitted; the first listing stays.
        _, first = numpy.unique(vertices[:, :2], axis=0, return_index=True)
        vertices = vertices[numpy.sort(first)]
        against_scikit_image(name, vertices[:, :2], vertices[:, 2:], count)
    print("pyproj tinshift on the Finnish triangulation (PROJ %s):" % pyproj.proj_version_str)
    against_tinshift(1_000_000)


if __name__ == "__main__":
    main()
