"""A chunked warp of an RGB GeoTIFF through a 500-piece model on local clusters of 1, 2 and 4
worker processes (one thread each, 2048-pixel chunks): the warp alone (each chunk summed where it
is made) and the same written to Zarr from the workers; the same
grid through `pwxform warp` with as many threads; rioxarray's reproject with the same control
points (gcps=, thin plate spline) on as many threads; and, on 4 workers, the same warp to a
Cloud Optimized GeoTIFF. Each worker's peak memory (its resident set's high mark) is shown.

PYTHONPATH=build/python /usr/bin/python3 bench/python/cluster_warp.py --pwxform build/tools/pwxform/pwxform
    [--size 20000] [--workdir DIR] [--no-rioxarray]

The default size is 8192 pixels a side, so that `make bench` stays short; --size 20000 is the
full case. The source and its model are made once in the work folder and kept there.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import warnings

import distributed
import numpy
from osgeo import gdal

import piecewise
import piecewise.dask
import piecewise.xarray

CHUNKS = 2048
CRS = "EPSG:3067"
GRID = 16  # control points a side: 16 x 16 of them triangulate into about 500 pieces
PIXEL = 0.5  # metres of the map per source pixel, about


def control_points(size):
    """Source pixels on a jittered grid (its border kept on the image's edges) and map points
    through a smooth bend, so that every piece differs from its neighbours."""
    generator = numpy.random.default_rng(26)
    steps = numpy.linspace(0.0, size, GRID)
    px, py = numpy.meshgrid(steps, steps)
    inner = (px > 0) & (px < size) & (py > 0) & (py < size)
    jitter = generator.uniform(-0.3, 0.3, size=(2,) + px.shape) * (size / (GRID - 1))
    px = numpy.where(inner, px + jitter[0], px)
    py = numpy.where(inner, py + jitter[1], py)
    source = numpy.column_stack([px.ravel(), py.ravel()])
    u, v = source[:, 0] / size, source[:, 1] / size
    x = 400000.0 + PIXEL * source[:, 0] + 0.02 * size * numpy.sin(3.0 * v) + 0.01 * size * u * v
    y = 7000000.0 - PIXEL * source[:, 1] + 0.015 * size * numpy.cos(4.0 * u)
    return source, numpy.column_stack([x, y])


def make_source(path, size):
    """A tiled RGB GeoTIFF of size x size with texture everywhere, written a strip at a time."""
    driver = gdal.GetDriverByName("GTiff")
    dataset = driver.Create(str(path), size, size, 3, gdal.GDT_Byte,
                            ["TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512", "BIGTIFF=IF_SAFER"])
    generator = numpy.random.default_rng(7)
    columns = numpy.arange(size)
    for top in range(0, size, 512):
        rows = numpy.arange(top, min(top + 512, size))[:, None]
        noise = generator.integers(0, 40, size=(len(rows), size), dtype=numpy.uint8)
        for band in range(3):
            wave = 100 + 80 * numpy.sin((columns[None, :] * (band + 1) + rows * (3 - band)) / 97.0)
            dataset.GetRasterBand(band + 1).WriteArray((wave + noise).astype(numpy.uint8), 0, top)
    dataset = None


def peak_memory():
    """This process's peak resident set, in bytes: VmHWM, which starts afresh at exec (ru_maxrss
    would carry over the size of the process that forked it)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM in /proc/self/status")


def timed(call):
    start = time.perf_counter()
    value = call()
    return time.perf_counter() - start, value


def cluster_warp(source, model, workers, store, cog=None):
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, worker_dashboard_address=None,
                                  memory_limit="4GiB") as cluster, distributed.Client(cluster) as client:
        client.run(lambda: __import__("piecewise.xarray"))  # imports are not the warp
        array = piecewise.xarray.warp(source, model, chunks=CHUNKS)
        # The warp alone, each chunk summed where it is made, then the same to a Zarr store.
        warp_seconds, _ = timed(lambda: client.compute(array.data.sum(dtype=numpy.uint64), sync=True))
        seconds, _ = timed(lambda: piecewise.dask.warp_to_file(source, store, model, client=client, chunks=CHUNKS,
                                                               overwrite=True))
        peaks = sorted(client.run(peak_memory).values())
        cog_seconds = cog_peaks = None
        if cog is not None:
            cog_seconds, _ = timed(lambda: piecewise.dask.warp_to_file(
                source, cog, model, client=client, chunks=CHUNKS, creation_options={"NUM_THREADS": workers},
                overwrite=True))
            cog_peaks = sorted(client.run(peak_memory).values())
    return warp_seconds, seconds, peaks, cog_seconds, cog_peaks


def tool_warp(tool, source, model_file, grid, threads, out):
    (xmin, ymin, xmax, ymax), (height, width) = grid
    command = [tool, "warp", str(source), str(out), "-m", str(model_file), "--te", *map(repr, (xmin, ymin, xmax, ymax)),
               "--ts", str(width), str(height), "--threads", str(threads), "-q", "--co", "TILED=YES",
               "--co", "BIGTIFF=IF_SAFER"]
    seconds, _ = timed(lambda: subprocess.run(command, check=True, capture_output=True))
    return seconds


def rioxarray_warp(source, points, grid, threads):
    import rasterio.control
    import rasterio.enums
    import rasterio.errors
    import rioxarray
    from affine import Affine

    (xmin, ymin, xmax, ymax), (height, width) = grid
    gcps = [rasterio.control.GroundControlPoint(row=py, col=px, x=x, y=y)
            for (px, py), (x, y) in zip(*points)]
    transform = Affine((xmax - xmin) / width, 0.0, xmin, 0.0, -(ymax - ymin) / height, ymax)

    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", rasterio.errors.NotGeoreferencedWarning)  # pixels are the GCPs' input
            image = rioxarray.open_rasterio(source).load().rio.write_crs(CRS)  # the whole image, as it takes it
        return image.rio.reproject(CRS, shape=(height, width), transform=transform, gcps=gcps,
                                   SRC_METHOD="GCP_TPS", resampling=rasterio.enums.Resampling.bilinear,
                                   num_threads=threads)

    start = time.perf_counter()
    run()
    return time.perf_counter() - start, peak_memory()


def in_own_process(call, *arguments):
    """call(*arguments) in a fresh process, so that its peak memory is its own."""
    import concurrent.futures
    import multiprocessing

    with concurrent.futures.ProcessPoolExecutor(1, mp_context=multiprocessing.get_context("spawn")) as pool:
        return pool.submit(call, *arguments).result()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=8192, help="pixels a side of the source (20000: the full case)")
    parser.add_argument("--pwxform", required=True, help="the pwxform tool")
    parser.add_argument("--workdir", help="where the source is made and kept (default: a temporary folder)")
    parser.add_argument("--no-rioxarray", action="store_true", help="leave rioxarray's reproject out")
    arguments = parser.parse_args()

    work = pathlib.Path(arguments.workdir or tempfile.mkdtemp(prefix="pw-cluster-warp-"))
    work.mkdir(parents=True, exist_ok=True)
    source = work / ("rgb-%d.tif" % arguments.size)
    if not source.exists():
        made, _ = timed(lambda: make_source(source, arguments.size))
        print("made the %d x %d RGB source in %.1f s" % (arguments.size, arguments.size, made))
    points = control_points(arguments.size)
    model = piecewise.Model.fit(*points, default="affine", crs=CRS)
    model_file = work / "model.pwm"
    model.save(str(model_file))

    array = piecewise.xarray.warp(str(source), model, chunks=CHUNKS)
    bounds = array.rio.bounds()
    grid = (bounds, array.shape[1:])
    print("%d x %d RGB through %d pieces onto %d x %d, %d-pixel chunks (%d of them), bilinear; load %s"
          % (arguments.size, arguments.size, len(model), array.shape[2], array.shape[1], CHUNKS,
             len(array.data.chunks[1]) * len(array.data.chunks[2]), " ".join(
                 "%.1f" % value for value in os.getloadavg())))

    times = {}
    for workers in (1, 2, 4):
        store = work / ("out-%d.zarr" % workers)
        cog = work / "out.tif" if workers == 4 else None
        warp_seconds, seconds, peaks, cog_seconds, cog_peaks = cluster_warp(str(source), model, workers, store, cog)
        times[workers] = warp_seconds
        tool_seconds = tool_warp(arguments.pwxform, source, model_file, grid, workers, work / "tool.tif")
        print("  %d worker%s: warp %7.2f s (%.2fx one worker), to Zarr %7.2f s; pwxform warp --threads %d to a tiled "
              "GeoTIFF %7.2f s (cluster warp / tool %.2f, to Zarr / tool %.2f); peak per worker %s MB"
              % (workers, "s" if workers > 1 else " ", warp_seconds, times[1] / warp_seconds, seconds, workers,
                 tool_seconds, warp_seconds / tool_seconds, seconds / tool_seconds,
                 "/".join("%.0f" % (peak / 2**20) for peak in peaks)))
        if cog_seconds is not None:
            print("  4 workers to a COG (tiled file from the client, then overviews and layout): %.2f s; peak per "
                  "worker %s MB, the client's %.0f MB"
                  % (cog_seconds, "/".join("%.0f" % (peak / 2**20) for peak in cog_peaks), peak_memory() / 2**20))
            print("    GDAL reports LAYOUT=%s" % gdal.Open(str(cog)).GetMetadata("IMAGE_STRUCTURE").get("LAYOUT"))
        shutil.rmtree(store, ignore_errors=True)
    if not arguments.no_rioxarray:
        seconds, peak = in_own_process(rioxarray_warp, str(source), points, grid, 4)
        print("  rioxarray reproject, gcps= and SRC_METHOD=GCP_TPS, num_threads=4: %7.2f s (4 workers are %.2fx "
              "faster); its process's peak %.0f MB" % (seconds, seconds / times[4], peak / 2**20))
    if arguments.workdir is None:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
