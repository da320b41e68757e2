// One window of an output grid at a time, for tiles on demand and for chunked warps on many
// workers: the grid a warp would choose, the source window a window reads, and the window warped.
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Bindings.h"
#include "HeldModel.h"
#include "KindedError.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/WindowWarp.h"
#include "PyModel.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

using WindowTuple = std::array<int32_t, 4>; // column, row, columns, rows

// The four numbers go over by position: {10, 20, 256, 128} is 256 columns by 128 rows starting at
// column 10, row 20. Nothing is range checked here.
kit::PixelWindow WindowOf(const WindowTuple& w)
{
    return kit::PixelWindow{w[0], w[1], w[2], w[3]};
}

// An absent window becomes None, which a caller must tell apart from a tuple. This makes Python
// objects, so the GIL must be held.
py::object TupleOf(const std::optional<kit::PixelWindow>& w)
{
    if (!w) {
        return py::none();
    }
    return py::make_tuple(w->column, w->row, w->columns, w->rows);
}

// The warp options by the tool's names, as _warp_file takes them; an unknown name is refused.
void FillOptions(kit::WarpOptions& options, const py::dict& given, const PyModel& model)
{
    options.modelCrs = model.crs.Get().output;
    // One thread per call: the calls can run side by side on many workers, and no option name
    // below can raise the count.
    options.threads = 1;
    for (auto [key, value] : given) {
        const std::string name = py::str(key);
        // None counts as not given and leaves the default. The test comes before the name is
        // looked at, so an unknown name with None passes without an error.
        if (value.is_none()) {
            continue;
        }
        if (name == "r") {
            options.resampling = value.cast<std::string>();
        } else if (name == "tr") {
            options.resolution = value.cast<std::array<double, 2>>();
        } else if (name == "te") {
            options.extent = value.cast<std::array<double, 4>>();
        } else if (name == "ts") {
            const auto size = value.cast<std::array<int32_t, 2>>();
            if (size[0] <= 0 || size[1] <= 0) {
                throw kit::Error("ts: " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                 " is not a size (both positive)");
            }
            options.size = kit::Size{size[0], size[1]};
        } else if (name == "tap") {
            options.targetAligned = value.cast<bool>();
        } else if (name == "srcnodata") {
            options.sourceNodata = value.cast<std::string>();
        } else if (name == "dstnodata") {
            options.destinationNodata = value.cast<std::string>();
        } else if (name == "ot") {
            options.outputType = value.cast<std::string>();
        } else if (name == "et") {
            options.errorThreshold = value.cast<double>();
        } else if (name == "crs") {
            options.crs = value.cast<std::string>();
        } else if (name == "a_srs") {
            options.assignedCrs = value.cast<std::string>();
        } else if (name == "dstalpha") {
            options.destinationAlpha = value.cast<bool>();
        } else {
            throw kit::Error("the warp option " + name + ": not one this call takes");
        }
    }
}

// A path, or an array in memory of (bands, height, width) samples of dataType.
kit::WindowSource SourceOf(const std::string& path, const std::array<int32_t, 3>& shape, const std::string& dataType,
                           bool lastBandIsAlpha, bool allowRawVrt)
{
    // shape has height before width, as a numpy array of samples does: (3, 480, 640) gives 3
    // bands, height 480 and width 640.
    kit::WindowSource source;
    source.input = path;
    source.bands = shape[0];
    source.height = shape[1];
    source.width = shape[2];
    source.dataType = dataType;
    source.lastBandIsAlpha = lastBandIsAlpha;
    source.rawVrtBands = allowRawVrt;
    return source;
}

// Rebuilds a grid from values such as _choose_grid hands to Python. The CRS, bands and data type
// are not passed back and keep their defaults here. Windows of one output must all be given the
// same four values, or they would not line up.
kit::OutputGrid GridOf(int32_t width, int32_t height, const std::array<double, 6>& geoTransform,
                       const std::array<double, 2>& kernelScale)
{
    kit::OutputGrid grid;
    grid.width = width;
    grid.height = height;
    grid.geoTransform = geoTransform;
    grid.kernelScaleX = kernelScale[0];
    grid.kernelScaleY = kernelScale[1];
    return grid;
}

// An empty path means the source is an array in memory, so OnFiles gets no file to tie an error
// to.
std::vector<std::string> Paths(const std::string& path)
{
    return path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path};
}

py::dict ChosenGrid(py::handle modelObject, const std::string& path, const std::array<int32_t, 3>& shape,
                    const std::string& dataType, bool lastBandIsAlpha, const py::dict& options, bool allowRawVrt)
{
    const PyModel& model = HeldModel(modelObject);
    kit::WarpOptions warp;
    // Reads a Python dict, so it has to come before the GIL is released.
    FillOptions(warp, options, model);
    const kit::WindowSource source = SourceOf(path, shape, dataType, lastBandIsAlpha, allowRawVrt);
    kit::OutputGrid grid;
    {
        py::gil_scoped_release unlocked;
        grid = OnFiles(Paths(path), [&]() { return kit::ChooseOutputGrid(model.Model().XForm(), source, warp); });
    }
    py::dict result;
    result["width"] = grid.width;
    result["height"] = grid.height;
    const auto& g = grid.geoTransform;
    result["geotransform"] = py::make_tuple(g[0], g[1], g[2], g[3], g[4], g[5]);
    result["crs_wkt"] = grid.crsWkt;
    result["bands"] = grid.bands;
    result["data_type"] = grid.dataType;
    result["kernel_scale"] = py::make_tuple(grid.kernelScaleX, grid.kernelScaleY);
    return result;
}

py::object SourceWindow(py::handle modelObject, int32_t gridWidth, int32_t gridHeight,
                        const std::array<double, 6>& geoTransform, const std::array<double, 2>& kernelScale,
                        const WindowTuple& window, const std::string& path, const std::array<int32_t, 3>& shape,
                        const std::string& dataType, bool lastBandIsAlpha, const py::dict& options, bool allowRawVrt)
{
    const PyModel& model = HeldModel(modelObject);
    kit::WarpOptions warp;
    FillOptions(warp, options, model);
    const kit::WindowSource source = SourceOf(path, shape, dataType, lastBandIsAlpha, allowRawVrt);
    std::optional<kit::PixelWindow> read;
    {
        py::gil_scoped_release unlocked;
        read = OnFiles(Paths(path), [&]() {
            return kit::SourceWindowFor(model.Model().XForm(), source,
                                        GridOf(gridWidth, gridHeight, geoTransform, kernelScale), WindowOf(window),
                                        warp);
        });
    }
    return TupleOf(read);
}

// Warps one window and returns flat bytes, the name of their sample type, their (bands, rows,
// columns) shape and the source window that was read. The array is always uint8, so the caller has
// to view it as the named type and reshape it.
py::tuple WarpedWindow(py::handle modelObject, int32_t gridWidth, int32_t gridHeight,
                       const std::array<double, 6>& geoTransform, const std::array<double, 2>& kernelScale,
                       const WindowTuple& window, const std::string& path, const std::array<int32_t, 3>& shape,
                       const std::string& dataType, bool lastBandIsAlpha, const py::dict& options, bool allowRawVrt,
                       py::object samples, std::optional<WindowTuple> held)
{
    const PyModel& model = HeldModel(modelObject);
    kit::WindowWarpRequest request;
    FillOptions(request, options, model);
    request.source = SourceOf(path, shape, dataType, lastBandIsAlpha, allowRawVrt);
    request.grid = GridOf(gridWidth, gridHeight, geoTransform, kernelScale);
    request.window = WindowOf(window);
    // Declared out here because request.samples points into its buffer: it must live until
    // WarpWindow has returned.
    py::array contiguous;
    // Samples count only when there is no path; with a path they are ignored, and so is held.
    if (path.empty() && !samples.is_none()) {
        if (!held) {
            throw kit::Error("samples: give the window of the source they hold");
        }
        // ensure hands back the array itself when it is already in C order and a converted copy
        // otherwise. On failure it clears the Python error and returns an empty object, hence the
        // test before ndim. No sample type is asked for, so the caller's data_type has to match
        // the array's.
        contiguous = py::array::ensure(samples, py::array::c_style);
        if (!contiguous || contiguous.ndim() != 3) {
            throw kit::Error("samples: expected a (bands, rows, columns) array in C order");
        }
        request.samples = contiguous.data();
        request.byteCount = static_cast<size_t>(contiguous.nbytes());
        request.held = WindowOf(*held);
        // With 3 bands and held (10, 20, 256, 128) the array must be (3, 128, 256). Without this
        // test the kit could be given a buffer whose layout differs from the window it is told.
        if (contiguous.shape(0) != request.source.bands || contiguous.shape(1) != request.held.rows ||
            contiguous.shape(2) != request.held.columns) {
            throw kit::Error("samples: their shape is not that of the window they hold");
        }
    }
    // On the heap, so that the samples can be handed to numpy below without copying them.
    auto result = std::make_unique<kit::WindowWarpResult>();
    {
        py::gil_scoped_release unlocked;
        *result = OnFiles(Paths(path), [&]() { return kit::WarpWindow(model.Model().XForm(), request); });
    }
    // Everything needed from the result is read before release(), which leaves the pointer null.
    const py::object read = TupleOf(result->sourceRead);
    const std::string type = result->dataType;
    const py::ssize_t bands = result->bands, rows = result->height, columns = result->width;
    const py::ssize_t bytes = static_cast<py::ssize_t>(result->samples.size());
    uint8_t* data = result->samples.data();
    // The capsule now owns the result and deletes it when the last array over the samples is gone.
    py::capsule owner(result.release(), [](void* owned) { delete static_cast<kit::WindowWarpResult*>(owned); });
    // Passing owner as the base makes numpy refer to the samples in place; without a base pybind11
    // would copy them. The length is in bytes: 3 bands of 256 by 256 two-byte samples give 393216.
    py::array raw(py::dtype("uint8"), {bytes}, {py::ssize_t{1}}, data, owner);
    return py::make_tuple(raw, type, py::make_tuple(bands, rows, columns), read);
}

} // namespace

void BindWindow(py::module_& module)
{
    const std::array<int32_t, 3> noShape{0, 0, 0};
    // The default options dict is made once and shared by later calls, so FillOptions must go on
    // only reading it.
    module.def("_choose_grid", &ChosenGrid, py::arg("model"), py::arg("source") = "", py::arg("shape") = noShape,
               py::arg("data_type") = "", py::arg("last_band_is_alpha") = false, py::arg("options") = py::dict(),
               py::arg("allow_raw_vrt") = false);
    module.def("_source_window", &SourceWindow, py::arg("model"), py::arg("grid_width"), py::arg("grid_height"),
               py::arg("geotransform"), py::arg("kernel_scale"), py::arg("window"), py::arg("source") = "",
               py::arg("shape") = noShape, py::arg("data_type") = "", py::arg("last_band_is_alpha") = false,
               py::arg("options") = py::dict(), py::arg("allow_raw_vrt") = false);
    module.def("_warp_window", &WarpedWindow, py::arg("model"), py::arg("grid_width"), py::arg("grid_height"),
               py::arg("geotransform"), py::arg("kernel_scale"), py::arg("window"), py::arg("source") = "",
               py::arg("shape") = noShape, py::arg("data_type") = "", py::arg("last_band_is_alpha") = false,
               py::arg("options") = py::dict(), py::arg("allow_raw_vrt") = false, py::arg("samples") = py::none(),
               py::arg("held") = py::none());
}

} // namespace piecewise::python
