"""Inputs that carry a model transformer node of their own fail the warp cleanly."""

import pathlib

import pytest

import piecewise

FIXTURES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "tool" / "fixtures" / "transformer-nodes"


@pytest.mark.parametrize(
    "name, message",
    [
        ("outer.vrt", "outer.vrt: its VRTs nest deeper than 16 levels"),
        ("inline.vrt", "No such file or directory"),
        ("token.vrt", "no warp of this process made the node"),
    ],
)
def test_a_node_in_an_input_names_no_transformer_of_the_warp(sample_model, tmp_path, name, message):
    output = tmp_path / "out.tif"
    with pytest.raises(piecewise.Error, match=message):
        piecewise.warp(FIXTURES / name, output, sample_model)
    assert not output.exists()
