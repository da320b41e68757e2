"""Chunked warps as lazy xarray DataArrays, and windows on demand, against the tool's whole warp."""

import subprocess

import numpy
import pytest

import piecewise

xarray = pytest.importorskip("xarray")
pytest.importorskip("rioxarray")
dask = pytest.importorskip("dask")
gdal = pytest.importorskip("osgeo.gdal")

import dask.array  # noqa: E402

import piecewise.window  # noqa: E402
import piecewise.xarray  # noqa: E402

WIDTH, HEIGHT = 1150, 880
NODATA = -9999.0
KERNELS = ("near", "bilinear", "cubic", "lanczos")
CHUNKINGS = (256, 1000, 4096)


def _bending_points():
    """Control points on a 23 x 18 lattice whose targets swing 25 m (12 output pixels) every 70 to
    100 pixels: hundreds of pieces, each a different affine, so that every chunk border crosses
    bends of the map."""
    xs, ys = numpy.meshgrid(numpy.linspace(0, WIDTH, 23), numpy.linspace(0, HEIGHT, 18))
    source = numpy.column_stack([xs.ravel(), ys.ravel()])
    target = numpy.column_stack([
        500000 + 2 * source[:, 0] + 25 * numpy.sin(source[:, 1] / 13.0),
        6700000 - 2 * source[:, 1] + 25 * numpy.cos(source[:, 0] / 17.0),
    ])
    return source, target


@pytest.fixture(scope="module")
def bending(tmp_path_factory):
    """A two-band float32 raster with texture, its bending model, and both as files."""
    folder = tmp_path_factory.mktemp("chunks")
    generator = numpy.random.default_rng(26)
    samples = (generator.random((2, HEIGHT, WIDTH)) * 1000).astype(numpy.float32)
    samples[0] += numpy.linspace(0, 500, WIDTH, dtype=numpy.float32)[None, :]
    raster = folder / "scan.tif"
    dataset = gdal.GetDriverByName("GTiff").Create(str(raster), WIDTH, HEIGHT, 2, gdal.GDT_Float32)
    for band in range(2):
        dataset.GetRasterBand(band + 1).WriteArray(samples[band])
    dataset = None
    model = piecewise.Model.fit(*_bending_points(), crs="EPSG:3067")
    model_path = folder / "bending.pwm"
    model.save(model_path)
    return {"folder": folder, "raster": raster, "samples": samples, "model": model, "model_path": model_path}


def _tool_warp(tool, bending, name, *options):
    out = bending["folder"] / name
    tool("warp", "-q", "-m", bending["model_path"], bending["raster"], out, "-dstnodata", str(NODATA), *options)
    dataset = gdal.Open(str(out))
    return dataset.ReadAsArray(), dataset.GetGeoTransform(), dataset.GetProjection()


@pytest.fixture(scope="module")
def tool_warps(tool, bending):
    """The tool's whole warp for each kernel, exact."""
    return {kernel: _tool_warp(tool, bending, kernel + ".tif", "-r", kernel, "-et", "0") for kernel in KERNELS}


@pytest.mark.parametrize("kernel", KERNELS)
def test_every_chunking_equals_the_whole_warp_bit_for_bit(bending, tool_warps, kernel):
    whole, _, _ = tool_warps[kernel]
    assert whole.shape[2] > 1000  # 256 and 1000 both split the grid
    for chunks in CHUNKINGS:
        warped = piecewise.xarray.warp(
            bending["raster"], bending["model"], resampling=kernel, nodata=NODATA, chunks=chunks, error_threshold=0
        )
        assert warped.chunks[1][0] == min(chunks, whole.shape[1])
        computed = warped.compute(scheduler="threads").values
        assert computed.dtype == numpy.float32
        assert numpy.array_equal(computed, whole), (kernel, chunks, int((computed != whole).sum()))


def test_a_source_dataarray_lazy_or_not_warps_as_its_file(bending, tool_warps):
    whole, _, _ = tool_warps["cubic"]
    rioxarray = pytest.importorskip("rioxarray")
    lazy = rioxarray.open_rasterio(bending["raster"], chunks=(1, 300, 300))
    assert isinstance(lazy.data, dask.array.Array)
    for source in (lazy, lazy.compute()):
        warped = piecewise.xarray.warp(
            source, bending["model"], resampling="cubic", nodata=NODATA, chunks=256, error_threshold=0
        )
        assert numpy.array_equal(warped.values, whole)
    # The array's nodata is the source's, and carries over to the output as the tool's does.
    marked = lazy.rio.write_nodata(NODATA)
    warped = piecewise.xarray.warp(marked, bending["model"], resampling="cubic", chunks=256, error_threshold=0)
    assert warped.rio.nodata == NODATA
    assert numpy.array_equal(warped.values, whole)


def test_chunk_borders_get_no_seam_and_no_nodata_stripe(bending, tool_warps):
    """Nearest neighbour is valid exactly where a pixel centre's source position is in the source:
    the chunked result's nodata is that, pixel for pixel, whatever the model does at the borders."""
    whole, geotransform, _ = tool_warps["near"]
    warped = piecewise.xarray.warp(
        bending["raster"], bending["model"], resampling="near", nodata=NODATA, chunks=256, error_threshold=0
    ).values
    g = geotransform
    rows, columns = numpy.mgrid[0:whole.shape[1], 0:whole.shape[2]] + 0.5
    centres = numpy.column_stack([(g[0] + columns * g[1]).ravel(), (g[3] + rows * g[5]).ravel()])
    source = bending["model"].transform(centres, inverse=True)
    inside = ((source[:, 0] >= 0) & (source[:, 0] <= WIDTH) & (source[:, 1] >= 0) & (source[:, 1] <= HEIGHT))
    on_edge = ((numpy.abs(source[:, 0]) < 1e-6) | (numpy.abs(source[:, 0] - WIDTH) < 1e-6)
               | (numpy.abs(source[:, 1]) < 1e-6) | (numpy.abs(source[:, 1] - HEIGHT) < 1e-6))
    valid = (warped[0] != NODATA).ravel()
    assert inside.sum() > 0.9 * WIDTH * HEIGHT / 4  # the pixels are 2 m, the source's 2 m too: most of it
    assert numpy.array_equal(valid[~on_edge], inside[~on_edge])
    # Along every chunk border the values go on as the source does: equal to the whole warp's.
    for border in range(256, whole.shape[2], 256):
        assert numpy.array_equal(warped[:, :, border - 1:border + 1], whole[:, :, border - 1:border + 1])


def test_a_local_cluster_of_two_processes_gives_the_same_bits(bending, tool_warps):
    distributed = pytest.importorskip("distributed")
    whole, _, _ = tool_warps["bilinear"]
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None,
        worker_dashboard_address=None,
    )
    try:
        with distributed.Client(cluster) as client:
            results = {}
            for chunks in CHUNKINGS:
                warped = piecewise.xarray.warp(
                    bending["raster"], bending["model"], resampling="bilinear", nodata=NODATA, chunks=chunks,
                    error_threshold=0,
                )
                results[chunks] = client.compute(warped.data, sync=True)
            workers = client.run(lambda: len(piecewise.window.model_of))
    finally:
        cluster.close()
    assert cluster.status.name == "closed"
    for chunks, computed in results.items():
        assert numpy.array_equal(computed, whole), chunks
    # The model went to both worker processes, each building it once for all its chunks.
    assert len(workers) == 2 and all(count == 1 for count in workers.values())


def test_the_grid_crs_and_transform_are_what_rioxarray_reads(bending, tool_warps):
    whole, geotransform, projection = tool_warps["bilinear"]
    warped = piecewise.xarray.warp(bending["raster"], bending["model"], nodata=NODATA, error_threshold=0)
    assert isinstance(warped.data, dask.array.Array)
    assert warped.dims == ("band", "y", "x") and warped.shape == whole.shape
    assert warped.rio.crs.to_epsg() == 3067
    assert warped.rio.transform().to_gdal() == tuple(geotransform)
    assert warped.rio.nodata == NODATA
    g = geotransform
    assert warped.x.values[0] == g[0] + 0.5 * g[1] and warped.y.values[-1] == g[3] + (whole.shape[1] - 0.5) * g[5]
    assert list(warped.band.values) == [1, 2]
    rasterio_crs = pytest.importorskip("rasterio.crs")
    assert warped.rio.crs == rasterio_crs.CRS.from_wkt(projection)


@pytest.mark.parametrize(
    "options, tool_options",
    [
        ({"resolution": 3.5}, ["-tr", "3.5", "3.5"]),
        ({"shape": (400, 500)}, ["-ts", "500", "400"]),
        ({"bounds": (500300, 6698900, 501900, 6699800)}, ["-te", "500300", "6698900", "501900", "6699800"]),
        ({"crs": "EPSG:4326", "resampling": "cubic"}, ["-t_srs", "EPSG:4326", "-r", "cubic"]),
    ],
)
def test_the_grid_options_choose_what_the_tool_chooses(tool, bending, options, tool_options):
    whole, geotransform, _ = _tool_warp(tool, bending, "options.tif", "-et", "0", *tool_options)
    warped = piecewise.xarray.warp(
        bending["raster"], bending["model"], nodata=NODATA, chunks=300, error_threshold=0, **options
    )
    assert warped.rio.transform().to_gdal() == tuple(geotransform)
    assert numpy.array_equal(warped.values, whole)


def test_read_window_equals_its_window_of_the_whole(tool, bending, tool_warps):
    whole, geotransform, _ = tool_warps["lanczos"]
    g = geotransform
    column, row, columns, rows = 301, 187, 130, 90
    bounds = (g[0] + column * g[1], g[3] + (row + rows) * g[5], g[0] + (column + columns) * g[1], g[3] + row * g[5])
    grid = piecewise.xarray.warp(bending["raster"], bending["model"], nodata=NODATA, error_threshold=0)
    part = piecewise.read_window(
        bending["raster"], bending["model"], bounds, (rows, columns), resampling="lanczos", nodata=NODATA,
        error_threshold=0, grid=grid,
    )
    assert part.shape == (2, rows, columns)
    assert numpy.array_equal(part, whole[:, row:row + rows, column:column + columns])
    # A window on its own is the tool's warp of that window.
    tile = piecewise.read_window(
        bending["raster"], bending["model"], bounds, (rows, columns), resampling="lanczos", nodata=NODATA,
        error_threshold=0,
    )
    alone, _, _ = _tool_warp(
        tool, bending, "tile.tif", "-r", "lanczos", "-et", "0", "-te", *map(repr, bounds), "-ts", str(columns),
        str(rows),
    )
    assert numpy.array_equal(tile, alone)


class CountingArray:
    """A source array that records every read, as a lazy reader would make them."""

    def __init__(self, samples):
        self.samples = samples
        self.shape = samples.shape
        self.dtype = samples.dtype
        self.ndim = samples.ndim
        self.reads = []

    def __getitem__(self, key):
        self.reads.append(key)
        return self.samples[key]


def _counted_source(samples, chunks):
    counting = CountingArray(samples)
    lazy = dask.array.from_array(counting, chunks=chunks, asarray=False, lock=False, meta=samples[:0, :0, :0])
    return counting, xarray.DataArray(lazy, dims=("band", "y", "x"))


def test_chunks_outside_the_source_are_nodata_and_read_nothing(bending):
    samples = bending["samples"]
    counting, source = _counted_source(samples, (2, 220, 230))
    # The grid reaches 1400 m west of the image: its first 600 columns see no source pixel.
    bounds = (498600, 6698200, 502400, 6700100)
    warped = piecewise.xarray.warp(
        source, bending["model"], bounds=bounds, resolution=2, nodata=NODATA, chunks=200, error_threshold=0
    )
    assert counting.reads == []  # building the graph reads nothing
    computed = warped.compute(scheduler="sync").values
    assert numpy.all(computed[:, :, :600] == NODATA)
    assert numpy.any(computed[:, :, 800:] != NODATA)
    # Only the source's chunks the reached windows need are read: none west of what they reach.
    assert counting.reads
    assert len(counting.reads) < (HEIGHT // 220 + 1) * (WIDTH // 230 + 1) * 3

    # A grid wholly outside reads nothing at all, from an array or from the file.
    counting.reads.clear()
    far = (480000, 6690000, 481000, 6691000)
    outside = piecewise.xarray.warp(
        source, bending["model"], bounds=far, resolution=2, nodata=NODATA, chunks=128, error_threshold=0
    )
    assert numpy.all(outside.values == NODATA)
    assert counting.reads == []
    model = bending["model"]
    where = piecewise.window.Source.of_path(bending["raster"])
    options = piecewise.window.warp_options(bounds=far, resolution=2, nodata=NODATA, error_threshold=0)
    grid = piecewise.window.choose_grid(model, where, options)
    values, read = piecewise.window.warp_window(model, where, grid, (0, 0, 128, 128), options)
    assert read is None and numpy.all(values == NODATA)


def test_a_window_reads_only_the_source_window_it_needs(bending):
    model = bending["model"]
    where = piecewise.window.Source.of_path(bending["raster"])
    options = piecewise.window.warp_options(resampling="cubic", nodata=NODATA, error_threshold=0)
    grid = piecewise.window.choose_grid(model, where, options)
    window = (400, 300, 100, 80)
    values, read = piecewise.window.warp_window(model, where, grid, window, options)
    column, row, columns, rows = read
    # 100 x 80 output pixels of 2 m from a source of 2 m pixels, bent by up to 12 pixels: a window
    # of the source about that size, never the whole.
    assert 100 <= columns <= 100 + 2 * 12 + 12 and 80 <= rows <= 80 + 2 * 12 + 12
    g = grid.geotransform
    rows_, columns_ = numpy.mgrid[300:380, 400:500] + 0.5
    centres = numpy.column_stack([(g[0] + columns_ * g[1]).ravel(), (g[3] + rows_ * g[5]).ravel()])
    positions = model.transform(centres, inverse=True)
    # Every pixel's source position, with the cubic kernel's two pixels around it, is in the window.
    assert positions[:, 0].min() - 2 >= column and positions[:, 0].max() + 2 <= column + columns
    assert positions[:, 1].min() - 2 >= row and positions[:, 1].max() + 2 <= row + rows


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s, m: piecewise.xarray.warp(s, m, chunks=0), "chunks"),
        (lambda s, m: piecewise.xarray.warp(s, m, resampling="sinc"), "resampling"),
        (lambda s, m: piecewise.xarray.warp(s, m, shape=(0, 10)), "shape"),
        (lambda s, m: piecewise.xarray.warp(s, "not a model"), "model"),
        (lambda s, m: piecewise.read_window(s, m, (1, 2, 0, 3), (10, 10)), "bounds"),
        (lambda s, m: piecewise.read_window(s, m, (500000, 6699000, 500100, 6699100), (10, -1)), "shape"),
        (lambda s, m: piecewise.read_window(s + ".missing", m, (500000, 6699000, 500100, 6699100), (10, 10)),
         "cannot open"),
    ],
)
def test_bad_calls_are_refused_with_the_option_named(bending, call, message):
    with pytest.raises(piecewise.Error, match=message):
        call(str(bending["raster"]), bending["model"])


def test_a_window_outside_the_grid_or_samples_short_of_it_are_refused(bending):
    model = bending["model"]
    samples = bending["samples"]
    held = piecewise.window.Source(width=WIDTH, height=HEIGHT, bands=2, dtype=samples.dtype)
    options = piecewise.window.warp_options(nodata=NODATA, error_threshold=0)
    grid = piecewise.window.choose_grid(model, held, options)
    with pytest.raises(piecewise.Error, match="not inside the .* output grid"):
        piecewise.window.warp_window(model, held, grid, (grid.width - 10, 0, 20, 20), options)
    window = (200, 200, 64, 64)
    read = piecewise.window.source_window(model, held, grid, window, options)
    c, r, w, h = read
    short = (c + 1, r, w - 1, h)
    with pytest.raises(piecewise.Error, match="does not cover the source window"):
        piecewise.window.warp_window(
            model, held, grid, window, options, samples=samples[:, r:r + h, c + 1:c + w], held=short
        )
    values, _ = piecewise.window.warp_window(
        model, held, grid, window, options, samples=samples[:, r:r + h, c:c + w], held=read
    )
    assert values.shape == (2, 64, 64) and numpy.all(values != NODATA)
