/*
 * Binds two private functions that warp a raster through a model: one takes a numpy array and
 * returns a new array with its geotransform, the other goes from file to file through GDAL. Both
 * check their arguments, fill a kit request and run the warp with the GIL released, then build the
 * Python result once it is held again. The request for arrays borrows the image's memory, and the
 * one for files borrows a Python progress callable, so these have to outlive the warp. Both hand
 * the kit the model's output CRS as Python has it at the time of the call.
 */
#include <array>
#include <climits>
#include <complex>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Bindings.h"
#include "HeldModel.h"
#include "KindedError.h"
#include "piecewise/kit/ArrayWarp.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/GdalWarp.h"
#include "PyModel.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

// The numpy types and GDAL's names for them: every type both have.
template <typename T>
bool Holds(const py::array& image)
{
    // Compares dtypes without converting, so an array in the other byte order does not match.
    // Memory layout is not tested here; WarpedArray sees to that.
    return py::array_t<T>::check_(image);
}

// Tries the types one by one and throws when none fits, as for bool or float16, instead of
// converting silently. A type added here needs its entry in NumpyTypeOf as well, or its results
// cannot be returned.
std::string GdalTypeOf(const py::array& image)
{
    if (Holds<uint8_t>(image)) {
        return "Byte";
    }
    if (Holds<uint16_t>(image)) {
        return "UInt16";
    }
    if (Holds<int16_t>(image)) {
        return "Int16";
    }
    if (Holds<uint32_t>(image)) {
        return "UInt32";
    }
    if (Holds<int32_t>(image)) {
        return "Int32";
    }
    if (Holds<uint64_t>(image)) {
        return "UInt64";
    }
    if (Holds<int64_t>(image)) {
        return "Int64";
    }
    if (Holds<float>(image)) {
        return "Float32";
    }
    if (Holds<double>(image)) {
        return "Float64";
    }
    if (Holds<std::complex<float>>(image)) {
        return "CFloat32";
    }
    if (Holds<std::complex<double>>(image)) {
        return "CFloat64";
    }
    throw kit::Error("image: dtype " + py::str(image.dtype()).cast<std::string>() +
                     " has no GDAL data type (uint8, int16, uint16, int32, uint32, int64, uint64, float32, "
                     "float64, complex64, complex128, in the machine's byte order)");
}

// The way back from GDAL's name to a dtype, over the same types as GdalTypeOf. The output type can
// differ from the input's, so a name outside the table has to be an error.
py::dtype NumpyTypeOf(const std::string& gdalType)
{
    static const std::pair<const char*, const char*> types[] = {
        {"Byte", "uint8"},      {"UInt16", "uint16"},      {"Int16", "int16"},        {"UInt32", "uint32"},
        {"Int32", "int32"},     {"UInt64", "uint64"},      {"Int64", "int64"},        {"Float32", "float32"},
        {"Float64", "float64"}, {"CFloat32", "complex64"}, {"CFloat64", "complex128"}};
    for (const auto& [gdal, numpy] : types) {
        if (gdalType == gdal) {
            return py::dtype(numpy);
        }
    }
    throw kit::Error("the output data type " + gdalType + " has no numpy dtype");
}

py::tuple GeoTransformTuple(const std::array<double, 6>& g)
{
    return py::make_tuple(g[0], g[1], g[2], g[3], g[4], g[5]);
}

py::tuple WarpedArray(const py::array& image, py::handle modelObject, int32_t columns, int32_t rows, int32_t threads,
                      bool addAlpha, const std::string& resampling, const std::string& sourceNodata,
                      const std::string& destinationNodata, const std::string& outputType,
                      std::optional<std::array<double, 2>> resolution, std::optional<std::array<double, 4>> bounds,
                      double errorThreshold, const std::string& crs, const std::string& assignedCrs)
{
    const PyModel& model = HeldModel(modelObject);
    // Zero means "not given", and the two must agree: 0 and 0 leaves the size open, 300 and 0 is
    // refused.
    if (columns < 0 || rows < 0 || (columns == 0) != (rows == 0)) {
        throw kit::Error("width and height: give both (the output size) or neither");
    }
    if (threads < 0) {
        throw kit::Error("threads: " + std::to_string(threads) + " is not a count (0 means one per core)");
    }
    // Remembered because it also decides the shape of the result: a (rows, cols) image can come
    // back without a channel axis, a (rows, cols, 1) image keeps its axis.
    const bool grey = image.ndim() == 2;
    if (!grey && image.ndim() != 3) {
        throw kit::Error("image: expected a (rows, cols) or (rows, cols, channels) array");
    }
    const py::ssize_t channels = grey ? 1 : image.shape(2);
    // Must come before the casts to int32_t below, which would otherwise cut larger sizes down to
    // wrong ones.
    if (image.shape(0) > INT32_MAX || image.shape(1) > INT32_MAX || channels > INT32_MAX) {
        throw kit::Error("image: too large to warp");
    }
    kit::ArrayWarpRequest request;
    request.dataType = GdalTypeOf(image);
    // An array already in C order is used as it is; a transposed or sliced one is copied. The kit
    // thus sees rows, then columns, then channels without gaps.
    py::array contiguous = py::array::ensure(image, py::array::c_style);
    if (!contiguous) {
        throw kit::Error("image: cannot be laid out in C order");
    }
    // A bare pointer into contiguous, which therefore has to stay alive until WarpArray returns.
    request.samples = contiguous.data();
    // Bytes and not samples: 100 x 200 pixels of 3 uint16 channels make 120000.
    request.byteCount = static_cast<size_t>(contiguous.nbytes());
    request.height = static_cast<int32_t>(image.shape(0));
    request.width = static_cast<int32_t>(image.shape(1));
    request.bands = static_cast<int32_t>(channels);
    // Grey+alpha and RGBA images of 8 or 16 bits carry their alpha last, as image files do.
    request.lastBandIsAlpha =
        (channels == 2 || channels == 4) && (request.dataType == "Byte" || request.dataType == "UInt16");
    // Testing one side is enough, since the check at the top made sure both are zero or neither
    // is.
    if (columns != 0) {
        request.size = kit::Size{columns, rows};
    }
    request.threads = threads;
    request.destinationAlpha = addAlpha;
    request.resampling = resampling;
    request.sourceNodata = sourceNodata;
    request.destinationNodata = destinationNodata;
    request.outputType = outputType;
    request.resolution = resolution;
    request.extent = bounds;
    request.errorThreshold = errorThreshold;
    request.crs = crs;
    request.modelCrs = model.crs.Get().output;
    request.assignedCrs = assignedCrs;
    kit::ArrayWarpResult warped;
    {
        py::gil_scoped_release unlocked;
        // Only C++ data and the borrowed samples are used here, so other Python threads can run
        // during the warp.
        warped = kit::WarpArray(model.Model().XForm(), request);
    }
    std::vector<py::ssize_t> shape{warped.height, warped.width};
    // The band count can grow, for instance when an alpha band is added: a grey image that comes
    // back with 2 bands gets shape (rows, cols, 2). Only a grey input with one output band stays
    // two-dimensional.
    if (!grey || warped.bands != 1) {
        shape.push_back(warped.bands);
    }
    py::array out(NumpyTypeOf(warped.dataType), shape);
    // A new array is in C order without gaps, so one copy fills it. This relies on samples.size()
    // being the byte count of the shape and dtype above.
    std::memcpy(out.mutable_data(), warped.samples.data(), warped.samples.size());
    return py::make_tuple(out, GeoTransformTuple(warped.geoTransform));
}

// gdalwarp's -wm: a number under 10000 is megabytes, a larger one bytes.
double WorkingMemoryBytes(double wm)
{
    // Written as a negation so that NaN is refused too; wm <= 0 would let it through.
    if (!(wm > 0)) {
        throw kit::Error("wm: " + std::to_string(wm) + " is not a working memory (megabytes, above 0)");
    }
    // 500 becomes 524288000 bytes, while 10000 is already taken as bytes and returned unchanged.
    return wm < 10000 ? wm * 1024 * 1024 : wm;
}

py::dict WarpedFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                    py::handle modelObject, const std::string& format, const std::vector<std::string>& creationOptions,
                    const std::string& outputType, const std::string& resampling,
                    std::optional<std::array<double, 2>> resolution, std::optional<std::array<double, 4>> extent,
                    std::optional<std::array<int32_t, 2>> size, bool targetAligned, const std::string& sourceNodata,
                    const std::string& destinationNodata, bool destinationAlpha, std::optional<double> wm,
                    int32_t threads, double errorThreshold, const std::string& crs, const std::string& assignedCrs,
                    py::object progress, bool allowRawVrt)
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
    // An unset size is None here, not zero as for arrays, so a zero in a given pair is an error.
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
    // Left out, it keeps the request's own default and not a zero.
    if (wm) {
        request.workingMemoryBytes = WorkingMemoryBytes(*wm);
    }
    request.threads = threads;
    request.errorThreshold = errorThreshold;
    request.crs = crs;
    request.rawVrtBands = allowRawVrt;
    // GDAL's threads report; the callable runs under the GIL, and whatever it raises cancels.
    std::string progressFailure;
    if (!progress.is_none()) {
        // Captures by reference, which holds because the warp ends before this function does.
        // Without a callable, request.progress stays unset.
        request.progress = [&progress, &progressFailure](double done) {
            // Taken outside the try so that the GIL is still held while the caught Python
            // exception is read and released.
            py::gil_scoped_acquire locked;
            try {
                // The answer is taken by its truth value. None counts as false, the same answer as
                // after an exception, so a callable has to return something true to let the warp
                // go on.
                return progress(done).cast<bool>();
            } catch (py::error_already_set& e) {
                // Only the text is kept, since a C++ exception must not travel through GDAL's own
                // code. It is raised again as an error once the warp has stopped.
                progressFailure = e.what();
                return false;
            }
        };
    }
    request.modelCrs = model.crs.Get().output;
    request.assignedCrs = assignedCrs;
    kit::WarpSummary summary;
    {
        py::gil_scoped_release unlocked;
        try {
            summary = OnFiles({request.input, request.output},
                              [&]() { return kit::WarpWithGdal(model.Model().XForm(), request); });
        } catch (...) {
            // A cancelled warp fails with an error about the cancelling. If the callable raised,
            // its own message is given instead; if it merely returned false, the first error goes
            // on.
            if (!progressFailure.empty()) {
                throw kit::Error("progress: " + progressFailure);
            }
            throw;
        }
    }
    py::dict result;
    result["width"] = summary.width;
    result["height"] = summary.height;
    result["bands"] = summary.bands;
    result["data_type"] = summary.dataType;
    result["driver"] = summary.driver;
    result["geotransform"] = GeoTransformTuple(summary.geoTransform);
    // Both branches are made py::object because the conditional needs one type. A warp without a
    // world file gives None.
    result["world_file"] = summary.worldFile.empty() ? py::object(py::none()) : py::object(py::str(summary.worldFile));
    result["side_files"] = summary.sideFiles;
    return result;
}

} // namespace

void BindRaster(py::module_& module)
{
    // Width and height of 0 stand for "not given", and 0 threads for one per core. Arguments after
    // kw_only must be named, so they can be reordered for callers, but each name still has to
    // stand at its parameter's position in WarpedArray.
    module.def("_warp_array", &WarpedArray, py::arg("image"), py::arg("model"), py::arg("width") = 0,
               py::arg("height") = 0, py::arg("threads") = 1, py::arg("dst_alpha") = false, py::kw_only(),
               py::arg("resampling") = "bilinear", py::arg("src_nodata") = "", py::arg("dst_nodata") = "",
               py::arg("dst_type") = "", py::arg("resolution") = py::none(), py::arg("bounds") = py::none(),
               py::arg("error_threshold") = kit::kDefaultErrorThreshold, py::arg("dst_crs") = "",
               py::arg("a_srs") = "");
    // The short names are those of gdalwarp's flags, mapped by position to the longer parameter
    // names of WarpedFile. Everything after the model must be named, so a swapped pair such as tr
    // and te cannot pass unnoticed in a call.
    module.def("_warp_file", &WarpedFile, py::arg("source"), py::arg("destination"), py::arg("model"), py::kw_only(),
               py::arg("of") = "", py::arg("co") = std::vector<std::string>{}, py::arg("ot") = "",
               py::arg("r") = "bilinear", py::arg("tr") = py::none(), py::arg("te") = py::none(),
               py::arg("ts") = py::none(), py::arg("tap") = false, py::arg("srcnodata") = "", py::arg("dstnodata") = "",
               py::arg("dstalpha") = false, py::arg("wm") = py::none(), py::arg("threads") = 1,
               py::arg("et") = kit::kDefaultErrorThreshold, py::arg("crs") = "", py::arg("a_srs") = "",
               py::arg("progress") = py::none(), py::arg("allow_raw_vrt") = false);
}

} // namespace piecewise::python
