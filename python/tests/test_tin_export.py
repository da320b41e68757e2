"""Models written as PROJ tinshift triangulation files, and read back."""

import json

import numpy
import pytest

import piecewise

SRC = [[0, 0], [10, 0], [10, 10], [0, 10], [5, 4], [3, 7]]
DST = [[100, 200], [110.5, 201], [109, 211], [99.5, 210], [105.2, 204.1], [102.9, 207.2]]


@pytest.mark.parametrize("outside, fallback", [("none", "none"), ("nearest-side", "nearest_side")])
def test_to_tin_json_gives_the_model_back(tmp_path, outside, fallback):
    model = piecewise.Model.fit(SRC, DST, outside=outside)
    model.crs = "EPSG:3067"
    text = model.to_tin_json()
    tin = json.loads(text)
    assert tin["format_version"] == "1.1"
    assert tin["fallback_strategy"] == fallback
    assert tin["output_crs"] == "EPSG:3067"
    assert len(tin["vertices"]) == len(SRC)
    model.to_tin(tmp_path / "m.json")
    assert (tmp_path / "m.json").read_text() == text
    back = piecewise.Model.from_tin(tmp_path / "m.json")
    points = numpy.array([[2.5, 3.5], [9.0, 1.0], [-4.0, 5.0]])
    assert numpy.allclose(back.transform(points), model.transform(points), rtol=1e-12, equal_nan=True)


def test_to_tin_json_refuses_a_default_that_maps_outside_unless_dropped():
    model = piecewise.Model.fit(SRC, DST, outside="default")
    with pytest.raises(piecewise.Error, match=r"piece 0 \(affine\) maps points outside .* drop_default=True"):
        model.to_tin_json()
    tin = json.loads(model.to_tin_json(drop_default=True))
    assert tin["format_version"] == "1.0"
    assert "fallback_strategy" not in tin
