"""Control points a raster carries (GCPs), read through GDAL as the tool's fit reads them."""

import numpy

import piecewise

GCP_RASTER = """<VRTDataset rasterXSize="40" rasterYSize="30">
  <GCPList Projection="EPSG:3067">
    <GCP Id="1" Pixel="0" Line="0" X="500000" Y="7000000"/>
    <GCP Id="2" Pixel="40" Line="0" X="500040" Y="7000000"/>
    <GCP Id="3" Pixel="0" Line="30" X="500000" Y="6999970"/>
    <GCP Id="4" Pixel="40" Line="30" X="500040" Y="6999970"/>
  </GCPList>
  <VRTRasterBand dataType="Byte" band="1"/>
</VRTDataset>
"""


def test_a_rasters_gcps_make_the_model(tmp_path):
    # The raster was once read as text and gave no control points.
    path = tmp_path / "scan.vrt"
    path.write_text(GCP_RASTER)
    model = piecewise.Model.from_control_points(str(path))
    assert "3067" in model.crs
    assert numpy.allclose(model.transform([[20.0, 15.0]]), [[500020.0, 6999985.0]])
