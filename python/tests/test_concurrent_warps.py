"""Python threads that warp, invert and compare at once: each gets its own results and errors."""

import concurrent.futures

import numpy
import pytest

import piecewise

THREADS = 4
ROUNDS = 6


def _missing_source_vrt(path, missing):
    # GDAL opens the source only when the warp reads it, so the warp's error names the file.
    path.write_text(
        '<VRTDataset rasterXSize="10" rasterYSize="10"><VRTRasterBand dataType="Byte" band="1">'
        f"<SimpleSource><SourceFilename>{missing}</SourceFilename>"
        '<SourceProperties RasterXSize="10" RasterYSize="10" DataType="Byte"/>'
        "</SimpleSource></VRTRasterBand></VRTDataset>\n"
    )


def test_threads_warp_invert_and_compare_at_once(data, sample_model, sample_points, tmp_path):
    reference = tmp_path / "reference.tif"
    piecewise.warp(data / "sample.png", reference, sample_model, threads=2)
    expected = reference.read_bytes()
    source = sample_points[0]
    mapped = sample_model.transform(source)
    inverse = sample_model.inverse()

    def work(index):
        folder = tmp_path / f"thread{index}"
        folder.mkdir()
        bad = folder / "bad.vrt"
        missing = folder / "missing.tif"
        _missing_source_vrt(bad, missing)
        for round_ in range(ROUNDS):
            output = folder / "out.tif"
            piecewise.warp(data / "sample.png", output, sample_model, threads=2)
            assert output.read_bytes() == expected, f"thread {index}, round {round_}"
            with pytest.raises(piecewise.Error) as failed:
                piecewise.warp(bad, folder / "never.tif", sample_model, threads=2)
            assert str(missing) in str(failed.value), f"thread {index}: {failed.value}"
            assert not (folder / "never.tif").exists()
            assert sample_model.same_as(sample_model)
            assert inverse.is_inverse_of(sample_model)
            numpy.testing.assert_allclose(sample_model.inverse().transform(mapped), source, atol=1e-6)
            numpy.testing.assert_allclose(sample_model.transform(mapped, inverse=True), source, atol=1e-6)
        return index

    with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
        assert sorted(pool.map(work, range(THREADS))) == list(range(THREADS))
