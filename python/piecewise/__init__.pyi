import os
from typing import Any, Callable, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union, overload

import numpy
import numpy.typing

__version__: str

_Path = Union[str, "os.PathLike[str]"]
_Points = numpy.typing.ArrayLike
_Float64Array = numpy.typing.NDArray[numpy.float64]

class Error(Exception):
    report_chain: str

class FileError(Error, OSError): ...
class CrsError(Error, ValueError): ...
class ArgumentError(Error, ValueError): ...

class Piece(NamedTuple):
    index: int
    kind: str
    coefficients: Optional[_Float64Array]
    steps: List[Tuple[str, Optional[_Float64Array], Optional[_Float64Array]]]
    source: List[List[_Float64Array]]
    destination: List[List[_Float64Array]]

class WarpSummary(NamedTuple):
    width: int
    height: int
    bands: int
    data_type: str
    driver: str
    geotransform: Tuple[float, float, float, float, float, float]
    world_file: Optional[str]
    side_files: List[str]

class Model:
    def __init__(self) -> None: ...
    @staticmethod
    def fit(
        src: _Points,
        dst: _Points,
        default: Optional[str] = None,
        method: str = "triangles",
        outside: Optional[str] = None,
        tolerance: Optional[float] = None,
        extent: Optional[Tuple[float, float, float, float]] = None,
        margin: Optional[float] = None,
        crs: Optional[str] = None,
        image: Union[_Path, Tuple[int, int], None] = None,
    ) -> Model: ...
    @staticmethod
    def from_control_points(
        path: _Path,
        default: Optional[str] = None,
        method: str = "triangles",
        outside: Optional[str] = None,
        tolerance: Optional[float] = None,
        extent: Optional[Tuple[float, float, float, float]] = None,
        margin: Optional[float] = None,
        crs: Optional[str] = None,
        image: Union[_Path, Tuple[int, int], None] = None,
        allow_raw_vrt: bool = False,
    ) -> Model: ...
    @staticmethod
    def from_tin(
        path: _Path, default: Optional[str] = None, outside: Optional[str] = None, margin: Optional[float] = None
    ) -> Model: ...
    @staticmethod
    def load(path: _Path) -> Model: ...
    def save(self, path: _Path) -> None: ...
    def to_bytes(self) -> bytes: ...
    @staticmethod
    def from_bytes(data: bytes) -> Model: ...
    def inverse(self) -> Model: ...
    def same_as(self, other: Model) -> bool: ...
    def is_inverse_of(self, other: Model) -> bool: ...
    def __len__(self) -> int: ...
    @property
    def pieces(self) -> List[Piece]: ...
    @property
    def crs(self) -> Optional[str]: ...
    @crs.setter
    def crs(self, value: Optional[str]) -> None: ...
    @property
    def input_crs(self) -> Optional[str]: ...
    @input_crs.setter
    def input_crs(self, value: Optional[str]) -> None: ...
    @overload
    def transform(
        self, xy: numpy.ma.MaskedArray, inverse: bool = False, out: Optional[_Float64Array] = None, strict: bool = False
    ) -> numpy.ma.MaskedArray: ...
    @overload
    def transform(
        self, xy: _Points, inverse: bool = False, out: Optional[_Float64Array] = None, strict: bool = False
    ) -> _Float64Array: ...
    def transform_geometry(
        self, geometry: Any, inverse: bool = False, split: bool = True, tolerance: Optional[float] = None
    ) -> Any: ...
    def window(
        self,
        cols: int,
        rows: int,
        first_col: int = 0,
        first_row: int = 0,
        affine: Tuple[float, float, float, float, float, float] = (1, 0, 0, 0, 1, 0),
    ) -> _Float64Array: ...
    def to_geojson(self, side: Optional[str] = None) -> str: ...
    def to_svg(self, panel_size: int = 480) -> str: ...
    def to_tin_json(self, drop_default: bool = False) -> str: ...
    def to_tin(self, path: _Path, drop_default: bool = False) -> None: ...

RESAMPLING: Tuple[str, ...]

def warp_array(
    image: numpy.ndarray,
    model: Model,
    width: int = 0,
    height: int = 0,
    threads: int = 0,
    dst_alpha: bool = False,
    *,
    resampling: str = "bilinear",
    src_nodata: Union[float, Sequence[float], str, None] = None,
    dst_nodata: Union[float, Sequence[float], str, None] = None,
    dtype: Any = None,
    resolution: Union[float, Tuple[float, float], None] = None,
    bounds: Optional[Tuple[float, float, float, float]] = None,
    error_threshold: Optional[float] = None,
    dst_crs: Any = None,
    model_crs: Any = None,
) -> Tuple[numpy.ndarray, Tuple[float, float, float, float, float, float]]: ...
def warp(
    src_path: _Path,
    dst_path: _Path,
    model: Model,
    *,
    format: Optional[str] = None,
    creation_options: Union[Sequence[str], Dict[str, Any], None] = None,
    dtype: Optional[str] = None,
    resampling: str = "bilinear",
    resolution: Union[float, Tuple[float, float], None] = None,
    bounds: Optional[Tuple[float, float, float, float]] = None,
    size: Optional[Tuple[int, int]] = None,
    target_aligned: bool = False,
    src_nodata: Union[float, Sequence[float], str, None] = None,
    dst_nodata: Union[float, Sequence[float], str, None] = None,
    dst_alpha: bool = False,
    dst_crs: Any = None,
    model_crs: Any = None,
    working_memory: Optional[float] = None,
    threads: int = 0,
    error_threshold: Optional[float] = None,
    progress: Union[bool, Callable[[float], bool]] = False,
    allow_raw_vrt: bool = False,
) -> WarpSummary: ...

def read_window(
    source: Union[str, os.PathLike],
    model: Model,
    bounds: Tuple[float, float, float, float],
    shape: Tuple[int, int],
    resampling: str = "bilinear",
    *,
    nodata: Union[None, float, Sequence[float]] = None,
    crs: Any = None,
    error_threshold: Optional[float] = None,
    grid: Any = None,
) -> numpy.ndarray: ...

def warp_vector(
    src: Union[str, os.PathLike],
    dst: Union[str, os.PathLike],
    model: Model,
    *,
    format: Optional[str] = None,
    layers: Optional[Sequence[str]] = None,
    layer_name: Optional[str] = None,
    layer_options: Union[None, Dict[str, str], Sequence[str]] = None,
    dataset_options: Union[None, Dict[str, str], Sequence[str]] = None,
    where: Optional[str] = None,
    select: Optional[Sequence[str]] = None,
    skip_failures: bool = False,
    overwrite: bool = False,
    inverse: bool = False,
    split: bool = True,
    tolerance: Optional[float] = None,
    crs: Any = None,
) -> Dict[str, Any]: ...

def check(src: numpy.typing.ArrayLike, dst: numpy.typing.ArrayLike, method: str = "triangles", default: Optional[str] = None, outside: Optional[str] = None, margin: Optional[float] = None, image: Optional[Tuple[int, int]] = None) -> Any: ...
