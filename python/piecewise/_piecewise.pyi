# The extension module's types; use them through the piecewise package.
from piecewise import (
    ArgumentError as ArgumentError,
    CrsError as CrsError,
    Error as Error,
    FileError as FileError,
    Model as Model,
    Piece as Piece,
)
