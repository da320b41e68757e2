#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Bindings.h"
#include "HeldModel.h"
#include "PyModel.h"
#include "QuietReports.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/PngFile.h"
#include "piecewise/kit/Rectify.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

kit::RectifyOptions OptionsFrom(int32_t columns, int32_t rows, int32_t threads, bool addAlpha) {
    if (columns < 0 || rows < 0 || (columns == 0) != (rows == 0)) {
        throw kit::Error("width and height: give both (the output size) or neither");
    }
    if (threads < 0) {
        throw kit::Error("threads: " + std::to_string(threads) + " is not a count (0 means one per core)");
    }
    kit::RectifyOptions options;
    options.columns = columns;
    options.rows = rows;
    options.threads = threads;
    options.addAlpha = addAlpha;
    return options;
}

kit::Raster RasterFrom(const py::array& image) {
    const bool grey = image.ndim() == 2;
    if (!grey && image.ndim() != 3) {
        throw kit::Error("image: expected a (rows, cols) or (rows, cols, channels) array");
    }
    const py::ssize_t channels = grey ? 1 : image.shape(2);
    if (channels < 1 || channels > 4) {
        throw kit::Error("image: " + std::to_string(channels) + " channels; 1 to 4 are supported");
    }
    if (image.shape(0) > INT32_MAX || image.shape(1) > INT32_MAX) {
        throw kit::Error("image: too large for the raster engine");
    }
    kit::Raster raster;
    raster.height = static_cast<int32_t>(image.shape(0));
    raster.width = static_cast<int32_t>(image.shape(1));
    raster.channels = static_cast<int32_t>(channels);
    if (py::array_t<uint8_t>::check_(image)) {
        raster.bitDepth = 8;
    } else if (py::array_t<uint16_t>::check_(image)) {
        raster.bitDepth = 16;
    } else {
        throw kit::Error("image: expected uint8 or uint16 samples, got dtype " + py::str(image.dtype()).cast<std::string>());
    }
    raster.Allocate();
    void* into = raster.bitDepth == 8 ? static_cast<void*>(raster.samples8.data()) : raster.samples16.data();
    py::array contiguous = py::array::ensure(image, py::array::c_style);
    std::memcpy(into, contiguous.data(), raster.SampleCount() * static_cast<size_t>(image.itemsize()));
    return raster;
}

py::array ArrayFrom(const kit::Raster& raster, bool grey) {
    std::vector<py::ssize_t> shape{raster.height, raster.width};
    if (!grey || raster.channels != 1) {
        shape.push_back(raster.channels);
    }
    if (raster.bitDepth == 8) {
        return py::array_t<uint8_t>(shape, raster.samples8.data());
    }
    return py::array_t<uint16_t>(shape, raster.samples16.data());
}

py::tuple WarpedArray(const py::array& image, py::handle modelObject, int32_t columns, int32_t rows, int32_t threads,
                      bool addAlpha) {
    const PyModel& model = HeldModel(modelObject);
    kit::RectifyOptions options = OptionsFrom(columns, rows, threads, addAlpha);
    kit::Raster raster = RasterFrom(image);
    kit::Rectified rectified;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> quiet(QuietReportsLock()); // the engine inverts the model
        rectified = kit::Rectify(raster, model.Model(), options);
    }
    return py::make_tuple(ArrayFrom(rectified.image, image.ndim() == 2), rectified.affine);
}

std::array<double, 6> WarpedFile(const std::filesystem::path& source, const std::filesystem::path& destination, py::handle modelObject,
                                 int32_t columns, int32_t rows, int32_t threads, bool addAlpha) {
    const PyModel& model = HeldModel(modelObject);
    kit::RectifyOptions options = OptionsFrom(columns, rows, threads, addAlpha);
    py::gil_scoped_release unlocked;
    kit::Raster image = kit::ReadPng(source.string());
    std::lock_guard<std::mutex> quiet(QuietReportsLock()); // the engine inverts the model
    kit::Rectified rectified = kit::Rectify(image, model.Model(), options);
    kit::WritePng(rectified.image, destination.string());
    return rectified.affine;
}

} // namespace

void BindRaster(py::module_& module) {
    module.def("_warp_array", &WarpedArray, py::arg("image"), py::arg("model"), py::arg("width") = 0,
               py::arg("height") = 0, py::arg("threads") = 1, py::arg("dst_alpha") = false);
    module.def("_warp_file", &WarpedFile, py::arg("source"), py::arg("destination"), py::arg("model"),
               py::arg("width") = 0, py::arg("height") = 0, py::arg("threads") = 1, py::arg("dst_alpha") = false);
}

} // namespace piecewise::python
