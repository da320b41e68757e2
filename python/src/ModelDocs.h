// The Model's docstrings, numpydoc style, apart from the code that binds it.
#ifndef PIECEWISE_PYTHON_MODELDOCS_H
#define PIECEWISE_PYTHON_MODELDOCS_H

namespace piecewise::python {

// The first line is a signature in plain text, which the compiler does not compare with the bound
// defaults, so the two have to be changed together. A raw literal ends at the first closing
// parenthesis followed by a double quote, so none of these texts may contain that pair.
inline constexpr const char* kFitDoc =
    R"(fit(src: ArrayLike, dst: ArrayLike, default: str | None = None, method: str = "triangles", outside: str | None = None, tolerance: float | None = None, extent: tuple[float, float, float, float] | None = None, margin: float | None = None, crs: str | None = None, image: str | os.PathLike | tuple[int, int] | None = None) -> Model

Fits a model to control points, as the tool's fit does.

Parameters
----------
src, dst : array_like, shape (N, 2)
    The control points: src[i] maps onto dst[i].
default, method, outside, tolerance, extent, margin, crs, image
    The tool's fit options; None takes the tool's default (see Model.from_control_points).

Returns
-------
Model

Raises
------
ArgumentError
    For a choice the tool refuses, or src and dst that do not pair up.
Error
    For fewer than three distinct points, all source points on one line, a point repeated with
    a different target.
)";

// Two raw literals that the compiler joins into one string; the first ends in a line break, so
// that 'default' starts its own line. As an example of the tolerance, targets spanning 3000 by
// 4000 have a diagonal of 5000, so None means 0.05. An image pair is (cols, rows), the reverse of
// a numpy shape: a raster 640 wide and 480 high is (640, 480).
inline constexpr const char* kFromControlPointsDoc =
    R"(from_control_points(path: str | os.PathLike, default: str | None = None, method: str = "triangles", outside: str | None = None, tolerance: float | None = None, extent: tuple[float, float, float, float] | None = None, margin: float | None = None, crs: str | None = None, image: str | os.PathLike | tuple[int, int] | None = None, allow_raw_vrt: bool = False) -> Model

Fits a model to a control point file, as the tool's fit does.

Parameters
----------
path : str or os.PathLike
    Plain "x y X Y" lines, a georeferencer .points file, or a .tif, .tiff or .vrt raster
    carrying GCPs (from pixel, line to X, Y).
)"
    R"(default : str, optional
    Piece 0, for points outside every triangle: 'affine' (when None), 'poly2', 'poly3' or
    'identity', fitted to all the points. Refused with method 'tps' and with outside 'none', as
    the tool refuses --default there.
method : str
    'triangles': exact affines on the Delaunay triangles of the source points; 'tps': their
    thin-plate spline, refined into triangles within tolerance over extent, piece 0 the spline's
    affine part.
outside : str, optional
    'default' (when None; piece 0), 'nearest-side' or 'nearest-centroid' (pieces reaching margin
    beyond the hull with the nearest triangle's affine), 'none' (no image: NaN).
tolerance : float, optional
    tps: the largest distance from the spline, in target units (None: 1e-5 of the target
    extent's diagonal).
extent : (float, float, float, float), optional
    tps: xmin, ymin, xmax, ymax the triangles cover (None: the image, else the points' box, 10%
    larger).
image : str, os.PathLike or (int, int), optional
    tps: the image the points' x y lie on, so that the triangles cover 0 0 to its cols rows: a
    raster (a path object, or a str naming a file that exists; its width and height), a
    'COLSxROWS' text, or a (cols, rows) pair; as the tool's --image (None: a raster's own size
    when path is one carrying GCPs).
margin : float, optional
    How far the pieces beyond the hull reach (None: the diagonal of the triangles' extent).
crs : str, optional
    The targets' CRS, kept in the model (None: the file's #CRS: line or the GCPs' CRS).
allow_raw_vrt : bool
    Let a VRT's raw raster bands read the files they name as pixels, and its sources name
    datasets in memory, as the tool's --allow-raw-vrt (off: a VRT from elsewhere could read any
    local file, or the process's memory).

Returns
-------
Model

Raises
------
FileError
    When the file cannot be opened or read.
CrsError
    When GDAL does not know the file's CRS or crs.
Error
    For a line that is not a point, or points that cannot be fitted.
)";

// The order of choice for points outside, as described: outside when given, else piece 0 when
// default is given, else the file's fallback_strategy, else NaN. Unlike in from_control_points,
// leaving default out does not mean 'affine'.
inline constexpr const char* kFromTinDoc =
    R"(from_tin(path: str | os.PathLike, default: str | None = None, outside: str | None = None, margin: float | None = None) -> Model

Reads a triangulation (tinshift JSON) file, as the tool's import-tin does.

Parameters
----------
path : str or os.PathLike
    The triangulation file.
default : str, optional
    Piece 0: 'identity', 'affine' or 'poly2' fitted over the vertices. None (the tool's
    default) leaves it without a value unless outside is 'default'.
outside : str, optional
    'nearest-side', 'nearest-centroid', 'default' (piece 0) or 'none' (NaN). None follows the
    file's fallback_strategy, with no value where it has none; 'default' when default is given.
margin : float, optional
    How far the pieces beyond the hull reach (None: the diagonal of the vertices' extent).

Returns
-------
Model
    Carrying the file's input_crs and output_crs. Points outside the triangulation give NaN
    unless the file or outside asks for something else, as in the tool.
)";

// The two errors part the cases: FileError, also an OSError, for a file that cannot be read, and
// Error for one that was read but holds no model.
inline constexpr const char* kLoadDoc = R"(load(path: str | os.PathLike) -> Model

Reads a model file, as the tool writes it.

Parameters
----------
path : str or os.PathLike

Returns
-------
Model

Raises
------
FileError
    When the file cannot be opened or read.
Error
    When it is not a piecewise model.
)";

// The text promises that a failed write leaves an existing file as it was, so a change to the
// writing has to keep that.
inline constexpr const char* kSaveDoc = R"(save(self, path: str | os.PathLike) -> None

Writes the model file, with both CRSs.

An existing file is replaced only once the new one is whole.

Parameters
----------
path : str or os.PathLike

Raises
------
FileError
    When the file cannot be written.
)";

// Goes with kFromBytesDoc: both speak of the model file's own format, the one that save and load
// use.
inline constexpr const char* kToBytesDoc = R"(to_bytes(self) -> bytes

The model file's bytes.

Returns
-------
bytes
)";

inline constexpr const char* kFromBytesDoc = R"(from_bytes(data: bytes) -> Model

A model from a model file's bytes.

Parameters
----------
data : bytes

Returns
-------
Model
)";

// Inversion is all or nothing: one piece without an inverse ends it, and only the first such piece
// is named. A model with input CRS A and output CRS B comes back with input B and output A.
inline constexpr const char* kInverseDoc = R"(inverse(self) -> Model

The inverse model, its CRSs swapped.

Returns
-------
Model

Raises
------
Error
    Naming the first piece without an inverse.
)";

// Promises a comparison of pieces only and says nothing of the CRSs, so a caller who cares about
// them compares them separately.
inline constexpr const char* kSameAsDoc = R"(same_as(self, other: Model) -> bool

Whether both have the same pieces, coefficient for coefficient.

Parameters
----------
other : Model

Returns
-------
bool
)";

inline constexpr const char* kIsInverseOfDoc = R"(is_inverse_of(self, other: Model) -> bool

Whether each undoes the other, piece by piece.

Parameters
----------
other : Model

Returns
-------
bool
)";

// Describes a property, so it opens with the type instead of a signature. The promise about other
// threads rests on GuardedCrs, where a read copies the whole value under the lock and a write
// swaps under it.
inline constexpr const char* kCrsDoc =
    R"(str or None: the CRS of the model's output (a triangulation's output_crs, a .points file's
#CRS line, the GCPs' CRS, or what the model file holds), or None.

Saved with the model; inverse() swaps it with input_crs. Setting it checks that GDAL knows it
(CrsError otherwise). Safe to set while other threads use the model: they see the old or the new
value.)";

// With affine (2, 0, 5, 0, -2, 7), column 3, row 1 gives x = 2*3 + 5 = 11 and y = -2*1 + 7 = 5.
// The offsets are a2 and a5, whereas a GDAL geotransform puts each offset first, so one cannot be
// passed as the other. The default feeds column and row in unchanged.
inline constexpr const char* kWindowDoc =
    R"(window(self, cols: int, rows: int, first_col: int = 0, first_row: int = 0, affine: tuple[float, ...] = (1, 0, 0, 0, 1, 0)) -> numpy.ndarray

Where each pixel of a window goes.

Parameters
----------
cols, rows : int
    The window's size.
first_col, first_row : int
    Its top-left pixel.
affine : (float, float, float, float, float, float)
    a0..a5 taking (col, row) into the model's input: x = a0 col + a1 row + a2,
    y = a3 col + a4 row + a5.

Returns
-------
numpy.ndarray, shape (rows, cols, 2)
)";

// Piece 0 has no feature, being what applies outside the regions. The collection has one "crs"
// member, which fits with both sides being refused when their CRSs differ.
inline constexpr const char* kToGeoJsonDoc =
    R"(to_geojson(self, side: str | None = None) -> str

The pieces' regions as a GeoJSON FeatureCollection, as the tool's export-geojson writes it.

Parameters
----------
side : str, optional
    'source', 'destination' or 'both' (None: the tool's default).

Returns
-------
str
    One feature per region of pieces 1 onwards (properties piece, side, kind), the side's CRS
    in the "crs" member.

Raises
------
Error
    For a vertex that is not finite, or both sides when their CRSs differ.
)";

// panel_size counts for one panel, so the default of 480 means 960 pixels of panels side by side,
// and the limit of 8192 means 16384.
inline constexpr const char* kToSvgDoc = R"(to_svg(self, panel_size: int = 480) -> str

An SVG picture of the pieces, as the tool's export-svg draws it.

Parameters
----------
panel_size : int
    The size of each of the two panels (source left, destination right), in pixels: 64 to
    8192.

Returns
-------
str
)";

} // namespace piecewise::python

#endif
