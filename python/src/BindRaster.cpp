#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Bindings.h"
#include "HeldModel.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/GdalWarp.h"
#include "piecewise/kit/PngFile.h"
#include "piecewise/kit/Rectify.h"
#include "PyModel.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

kit::RectifyOptions OptionsFrom(int32_t columns, int32_t rows, int32_t threads, bool addAlpha)
{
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

kit::Raster RasterFrom(const py::array& image)
{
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
        throw kit::Error("image: expected uint8 or uint16 samples, got dtype " +
                         py::str(image.dtype()).cast<std::string>());
    }
    raster.Allocate();
    void* into = raster.bitDepth == 8 ? static_cast<void*>(raster.samples8.data()) : raster.samples16.data();
    py::array contiguous = py::array::ensure(image, py::array::c_style);
    std::memcpy(into, contiguous.data(), raster.SampleCount() * static_cast<size_t>(image.itemsize()));
    return raster;
}

py::array ArrayFrom(const kit::Raster& raster, bool grey)
{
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
                      bool addAlpha)
{
    const PyModel& model = HeldModel(modelObject);
    kit::RectifyOptions options = OptionsFrom(columns, rows, threads, addAlpha);
    kit::Raster raster = RasterFrom(image);
    kit::Rectified rectified;
    {
        py::gil_scoped_release unlocked;
        rectified = kit::Rectify(raster, model.Model(), options);
    }
    return py::make_tuple(ArrayFrom(rectified.image, image.ndim() == 2), rectified.affine);
}

// gdalwarp's -wm: a number under 10000 is megabytes, a larger one bytes.
double WorkingMemoryBytes(double wm)
{
    if (!(wm > 0)) {
        throw kit::Error("wm: " + std::to_string(wm) + " is not a working memory (megabytes, above 0)");
    }
    return wm < 10000 ? wm * 1024 * 1024 : wm;
}

py::dict WarpedFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                    py::handle modelObject, const std::string& format, const std::vector<std::string>& creationOptions,
                    const std::string& outputType, const std::string& resampling,
                    std::optional<std::array<double, 2>> resolution, std::optional<std::array<double, 4>> extent,
                    std::optional<std::array<int32_t, 2>> size, bool targetAligned, const std::string& sourceNodata,
                    const std::string& destinationNodata, bool destinationAlpha, std::optional<double> wm,
                    int32_t threads, double errorThreshold, const std::string& crs)
{
    const PyModel& model = HeldModel(modelObject);
    if (threads < 0) {
        throw kit::Error("threads: " + std::to_string(threads) + " is not a count (0 means one per core)");
    }
    kit::WarpRequest request;
    request.input = source.string();
    request.output = destination.string();
    request.format = format;
    request.creationOptions = creationOptions;
    request.outputType = outputType;
    request.resampling = resampling;
    request.resolution = resolution;
    request.extent = extent;
    if (size) {
        if ((*size)[0] <= 0 || (*size)[1] <= 0) {
            throw kit::Error("ts: " + std::to_string((*size)[0]) + "x" + std::to_string((*size)[1]) +
                             " is not a size (both positive)");
        }
        request.size = kit::Size{(*size)[0], (*size)[1]};
    }
    request.targetAligned = targetAligned;
    request.sourceNodata = sourceNodata;
    request.destinationNodata = destinationNodata;
    request.destinationAlpha = destinationAlpha;
    if (wm) {
        request.workingMemoryBytes = WorkingMemoryBytes(*wm);
    }
    request.threads = threads;
    request.errorThreshold = errorThreshold;
    request.crs = crs;
    request.modelCrs = model.crs.output;
    kit::WarpSummary summary;
    {
        py::gil_scoped_release unlocked;
        summary = kit::WarpWithGdal(model.Model().XForm(), request);
    }
    py::dict result;
    result["width"] = summary.width;
    result["height"] = summary.height;
    result["bands"] = summary.bands;
    result["data_type"] = summary.dataType;
    result["driver"] = summary.driver;
    result["geotransform"] = py::make_tuple(summary.geoTransform[0], summary.geoTransform[1], summary.geoTransform[2],
                                            summary.geoTransform[3], summary.geoTransform[4], summary.geoTransform[5]);
    result["world_file"] = summary.worldFile.empty() ? py::object(py::none()) : py::object(py::str(summary.worldFile));
    result["side_files"] = summary.sideFiles;
    return result;
}

} // namespace

void BindRaster(py::module_& module)
{
    module.def("_warp_array", &WarpedArray, py::arg("image"), py::arg("model"), py::arg("width") = 0,
               py::arg("height") = 0, py::arg("threads") = 1, py::arg("dst_alpha") = false);
    module.def("_warp_file", &WarpedFile, py::arg("source"), py::arg("destination"), py::arg("model"), py::kw_only(),
               py::arg("of") = "", py::arg("co") = std::vector<std::string>{}, py::arg("ot") = "",
               py::arg("r") = "bilinear", py::arg("tr") = py::none(), py::arg("te") = py::none(),
               py::arg("ts") = py::none(), py::arg("tap") = false, py::arg("srcnodata") = "", py::arg("dstnodata") = "",
               py::arg("dstalpha") = false, py::arg("wm") = py::none(), py::arg("threads") = 1,
               py::arg("et") = kit::kDefaultErrorThreshold, py::arg("crs") = "");
}

} // namespace piecewise::python
