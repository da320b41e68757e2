// Vector data through a model: OGR files as pwxform warp-vector maps them, and geometries as
// ISO WKB (shapely's, GeoPandas') through the same segment splitter.
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "Bindings.h"
#include "HeldModel.h"
#include "KindedError.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/SegmentSplit.h"
#include "piecewise/kit/VectorWarp.h"
#include "PyModel.h"

namespace py = pybind11;

namespace piecewise::python {

namespace {

// Both calls below build their options here, so a tolerance is checked the same way for geometries
// and for files. An absent tolerance leaves the kit's own default in place. WarpedWkbs calls this
// with the GIL released, so it must not touch Python objects.
kit::SegmentSplitOptions SplitOptions(bool inverse, bool split, std::optional<double> tolerance)
{
    kit::SegmentSplitOptions options;
    options.inverse = inverse;
    options.split = split;
    if (tolerance) {
        // The negated comparison refuses NaN as well: NaN > 0 is false, just as 0 > 0 and -1 > 0
        // are. Positive infinity passes.
        if (!(*tolerance > 0)) {
            throw ArgumentError("tolerance: " + std::to_string(*tolerance) + " is not a distance (above 0)");
        }
        options.tolerance = *tolerance;
    }
    return options;
}

// Each geometry's WKB through one splitter; None where a point has no image, unless strict.
py::list WarpedWkbs(py::handle modelObject, const std::vector<py::bytes>& geometries, bool inverse, bool split,
                    std::optional<double> tolerance)
{
    const PyModel& model = HeldModel(modelObject);
    std::vector<std::vector<unsigned char>> inputs;
    inputs.reserve(geometries.size());
    for (const py::bytes& wkb : geometries) {
        // The bytes are copied out while the GIL is still held, because the loop that warps them
        // runs without it. The copy goes by length, so zero bytes inside the WKB are kept.
        const std::string bytes = wkb;
        inputs.emplace_back(bytes.begin(), bytes.end());
    }
    std::vector<std::vector<unsigned char>> outputs(inputs.size());
    // vector<bool> packs its flags into shared words, so two threads may not write neighbouring
    // entries; the loop below fills it from one thread.
    std::vector<bool> mapped(inputs.size(), false);
    {
        // Ends with the block, also when an exception leaves it, so the GIL is held again before
        // the Python list is built.
        py::gil_scoped_release unlocked;
        // One splitter serves the whole list. It is made before the loop, so a bad tolerance is
        // refused even when the list is empty.
        kit::SegmentSplitter splitter(model.Model(), SplitOptions(inverse, split, tolerance));
        for (size_t i = 0; i < inputs.size(); ++i) {
            mapped[i] = kit::WarpWkb(splitter, inputs[i], outputs[i]);
        }
    }
    py::list result;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (mapped[i]) {
            result.append(py::bytes(reinterpret_cast<const char*>(outputs[i].data()), outputs[i].size()));
        } else {
            // None holds the place, so result i belongs to geometry i: three inputs whose second
            // does not map give bytes, None, bytes.
            result.append(py::none());
        }
    }
    return result;
}

py::dict WarpedVectorFile(const std::string& source, const std::string& destination, py::handle modelObject,
                          const std::string& format, const std::vector<std::string>& layers,
                          const std::string& layerName, const std::vector<std::string>& layerOptions,
                          const std::vector<std::string>& datasetOptions, const std::string& where,
                          const std::vector<std::string>& select, bool skipFailures, bool overwrite, bool inverse,
                          bool split, std::optional<double> tolerance, const std::string& crs)
{
    const PyModel& model = HeldModel(modelObject);
    kit::VectorWarpRequest request;
    request.input = source;
    request.output = destination;
    request.format = format;
    request.layers = layers;
    request.newLayerName = layerName;
    request.layerOptions = layerOptions;
    request.datasetOptions = datasetOptions;
    request.where = where;
    request.selectFields = select;
    request.skipFailures = skipFailures;
    request.overwrite = overwrite;
    // A bad tolerance throws here, before WarpVector is called with either path.
    request.split = SplitOptions(inverse, split, tolerance);
    request.crs = crs;
    // Get returns a copy, so a thread that sets the model's CRS during the warp does not change
    // this request.
    request.modelCrs = model.crs.Get();
    kit::VectorWarpSummary summary;
    {
        py::gil_scoped_release unlocked;
        // Both paths go to OnFiles, since a kit error may concern either the file read or the one
        // written.
        summary = OnFiles({source, destination}, [&]() { return kit::WarpVector(model.Model(), request); });
    }
    py::list layerSummaries;
    for (const kit::VectorLayerSummary& layer : summary.layers) {
        py::dict entry;
        entry["name"] = layer.name;
        entry["features"] = layer.features;
        entry["skipped"] = layer.skipped;
        entry["made_invalid"] = layer.madeInvalid;
        entry["linearised"] = layer.linearised;
        layerSummaries.append(entry);
    }
    py::dict result;
    result["driver"] = summary.driver;
    result["layers"] = layerSummaries;
    result["notes"] = summary.notes;
    result["files"] = summary.files;
    return result;
}

} // namespace

void BindVector(py::module_& module)
{
    module.def("_warp_wkbs", &WarpedWkbs, py::arg("model"), py::arg("geometries"), py::kw_only(),
               py::arg("inverse") = false, py::arg("split") = true, py::arg("tolerance") = py::none());
    // pybind11 pairs these names with the C++ parameters by position. Swapping two of one type,
    // such as inverse and split, would still compile and exchange their meaning.
    module.def("_warp_vector_file", &WarpedVectorFile, py::arg("source"), py::arg("destination"), py::arg("model"),
               py::kw_only(), py::arg("format") = "", py::arg("layers") = std::vector<std::string>{},
               py::arg("layer_name") = "", py::arg("layer_options") = std::vector<std::string>{},
               py::arg("dataset_options") = std::vector<std::string>{}, py::arg("where") = "",
               py::arg("select") = std::vector<std::string>{}, py::arg("skip_failures") = false,
               py::arg("overwrite") = false, py::arg("inverse") = false, py::arg("split") = true,
               py::arg("tolerance") = py::none(), py::arg("crs") = "");
}

} // namespace piecewise::python
