"""A VRT from elsewhere may name any local file as a raw band's pixels, or a dataset over the
process's memory: warp and from_control_points refuse both unless allow_raw_vrt says otherwise,
as the tool's --allow-raw-vrt."""

import numpy
import pytest

import piecewise

GCPS = (
    '<GCPList><GCP Id="1" Pixel="0" Line="0" X="100" Y="50"/><GCP Id="2" Pixel="4" Line="0" X="108" Y="50"/>'
    '<GCP Id="3" Pixel="0" Line="4" X="100" Y="42"/><GCP Id="4" Pixel="4" Line="4" X="108" Y="42"/></GCPList>'
)


def _raw_band(name):
    return (
        '<VRTDataset rasterXSize="4" rasterYSize="4"><VRTRasterBand dataType="Byte" band="1" '
        'subClass="VRTRawRasterBand"><SourceFilename relativetoVRT="1">%s</SourceFilename>'
        "<ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>4</LineOffset>"
        "</VRTRasterBand></VRTDataset>" % name
    )


def _sourced_band(source, gcps=""):
    return (
        '<VRTDataset rasterXSize="4" rasterYSize="4">%s<VRTRasterBand dataType="Byte" band="1"><SimpleSource>'
        '<SourceFilename relativeToVRT="1">%s</SourceFilename><SourceBand>1</SourceBand></SimpleSource>'
        "</VRTRasterBand></VRTDataset>" % (gcps, source)
    )


@pytest.fixture
def crafted(tmp_path):
    (tmp_path / "note.txt").write_text("the private note")
    (tmp_path / "raw.vrt").write_text(_raw_band("note.txt"))
    (tmp_path / "nested.vrt").write_text(_sourced_band("raw.vrt", GCPS))
    (tmp_path / "memory.vrt").write_text(
        _sourced_band("MEM:::DATAPOINTER=0x400000,PIXELS=4,LINES=4,BANDS=1,DATATYPE=Byte", GCPS)
    )
    return tmp_path


@pytest.fixture(scope="module")
def plain_model():
    source = numpy.array([[0.0, 0.0], [4.0, 0.0], [0.0, 4.0], [4.0, 4.0]])
    target = numpy.array([[100.0, 50.0], [108.0, 50.0], [100.0, 42.0], [108.0, 42.0]])
    return piecewise.Model.fit(source, target)


@pytest.mark.parametrize(
    "name, message",
    [
        ("raw.vrt", "a VRT raw raster band would read note.txt as pixels; raw VRT bands are off"),
        ("nested.vrt", "a VRT raw raster band would read note.txt as pixels; raw VRT bands are off"),
        ("memory.vrt", r"a VRT source names a dataset in the process's memory \(MEM:::"),
    ],
)
def test_crafted_vrts_are_refused_by_default(crafted, plain_model, name, message):
    with pytest.raises(piecewise.Error, match=message):
        piecewise.warp(crafted / name, crafted / "out.tif", plain_model)
    assert not (crafted / "out.tif").exists()
    if name != "raw.vrt":  # the others carry GCPs
        with pytest.raises(piecewise.Error, match=message):
            piecewise.Model.from_control_points(crafted / name)


def test_allow_raw_vrt_reads_what_the_band_names(crafted, plain_model):
    summary = piecewise.warp(crafted / "raw.vrt", crafted / "out.png", plain_model, resampling="near",
                             allow_raw_vrt=True)
    assert (summary.width, summary.height) == (4, 4)
    model = piecewise.Model.from_control_points(crafted / "nested.vrt", allow_raw_vrt=True)
    assert model.same_as(piecewise.Model.fit(numpy.array([[0.0, 0.0], [4.0, 0.0], [0.0, 4.0], [4.0, 4.0]]),
                                             numpy.array([[100.0, 50.0], [108.0, 50.0], [100.0, 42.0],
                                                          [108.0, 42.0]])))


def test_allow_raw_vrt_is_off_unless_given():
    import inspect

    for call in (piecewise.warp, piecewise.Model.from_control_points):
        assert "allow_raw_vrt" in call.__doc__
    assert inspect.signature(piecewise.warp).parameters["allow_raw_vrt"].default is False
