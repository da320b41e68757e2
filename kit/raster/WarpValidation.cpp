/*
 * Turns the options a caller gives for a warp into GDAL's own enums and nodata lists, and throws a
 * WarpOptionError tagged with the option at fault when one cannot be used. CheckWarpOptions runs
 * its tests in a fixed order and stops at the first that fails. The nodata lists it returns keep
 * the count the caller wrote, because no band count is known at that point. NodataForBands
 * stretches such a list once the number of bands is known.
 */
#include "raster/WarpValidation.h"

#include <cpl_string.h>

#include "raster/ReprojectionPlan.h"
#include <cmath>

namespace piecewise::kit {

namespace {

// The name has to match a table entry exactly, case included: "cubic" is found, "Cubic" throws.
GDALResampleAlg Resampling(const std::string& name)
{
    static const std::pair<const char*, GDALResampleAlg> kinds[] = {{"near", GRA_NearestNeighbour},
                                                                    {"bilinear", GRA_Bilinear},
                                                                    {"cubic", GRA_Cubic},
                                                                    {"cubicspline", GRA_CubicSpline},
                                                                    {"lanczos", GRA_Lanczos},
                                                                    {"average", GRA_Average},
                                                                    {"mode", GRA_Mode}};
    for (const auto& [text, kind] : kinds) {
        if (name == text) {
            return kind;
        }
    }
    throw WarpOptionError(WarpOption::Resampling,
                          " " + name + ": not one of near, bilinear, cubic, cubicspline, lanczos, average, mode");
}

GDALDataType OutputType(const std::string& name)
{
    // An empty name has to be handled before the lookup: GDT_Unknown means "keep the input's type"
    // here, but below it is the lookup's sign of failure.
    if (name.empty()) {
        return GDT_Unknown;
    }
    GDALDataType type = GDALGetDataTypeByName(name.c_str());
    if (type == GDT_Unknown) {
        throw WarpOptionError(WarpOption::OutputType,
                              " " + name +
                                  ": not a GDAL data type (Byte, UInt16, Int16, UInt32, Int32, Float32, "
                                  "Float64, ...)");
    }
    return type;
}

// One value, or one per band; "None" for a band without one.
std::vector<std::optional<double>> NodataValues(const std::string& text, WarpOption option)
{
    std::vector<std::optional<double>> values;
    // Spaces and commas both separate, and empty tokens are dropped, so "1, 2" gives two values
    // and not three.
    CPLStringList tokens(CSLTokenizeString2(text.c_str(), " ,", 0));
    for (int i = 0; i < tokens.size(); ++i) {
        const char* token = tokens[i];
        // The empty optional holds the band's place in the list: "0 None 255" gives band 2 no
        // nodata and still gives band 3 the 255. Case does not matter.
        if (EQUAL(token, "None")) {
            values.emplace_back();
            continue;
        }
        char* end = nullptr;
        double value = CPLStrtod(token, &end);
        // The whole token must be a number: "12abc" stops at "a" and is refused, not read as 12.
        if (end == token || *end != '\0') {
            throw WarpOptionError(option, " " + text + ": not a number: " + token);
        }
        values.emplace_back(value);
    }
    // Text made of separators alone, such as " , ", yields no tokens. Without this test it would
    // look the same as no nodata given.
    if (!text.empty() && values.empty()) {
        throw WarpOptionError(option, " \"" + text + "\": give a value, or one for each band");
    }
    return values;
}

} // namespace

CheckedOptions CheckWarpOptions(const WarpOptions& options)
{
    CheckedOptions checked;
    checked.resampling = Resampling(options.resampling);
    checked.outputType = OutputType(options.outputType);
    if (options.extent) {
        const std::array<double, 4>& e = *options.extent;
        // The order is xmin, ymin, xmax, ymax. Written as negated comparisons so that a NaN, which
        // compares false with everything, is refused too.
        if (!(e[2] > e[0]) || !(e[3] > e[1])) {
            throw WarpOptionError(WarpOption::Extent, ": xmin must be below xmax and ymin below ymax");
        }
    }
    // The second resolution is judged by its size alone, so -2 is accepted like 2; zero and NaN
    // are refused for both.
    if (options.resolution && (!((*options.resolution)[0] > 0) || !(std::fabs((*options.resolution)[1]) > 0))) {
        throw WarpOptionError(WarpOption::Resolution, ": both resolutions must be positive");
    }
    if (options.targetAligned && !options.resolution) {
        throw WarpOptionError(WarpOption::TargetAligned, ": needs the output resolution");
    }
    if (options.size && (options.size->columns < 1 || options.size->rows < 1)) {
        throw WarpOptionError(WarpOption::Size, " " + std::to_string(options.size->columns) + "x" +
                                                    std::to_string(options.size->rows) +
                                                    ": needs a positive number of columns and of rows");
    }
    // Zero is allowed; the negated form also refuses NaN.
    if (!(options.errorThreshold >= 0)) {
        throw WarpOptionError(WarpOption::ErrorThreshold, ": must be 0 or more pixels");
    }
    if (!(options.workingMemoryBytes >= 1024 * 1024)) {
        throw WarpOptionError(WarpOption::WorkingMemory, ": must be at least 1 MB");
    }
    if (options.threads < 0) {
        throw WarpOptionError(WarpOption::Threads,
                              " " + std::to_string(options.threads) + ": not a count (0 means one per core)");
    }
    checked.sourceNodata = NodataValues(options.sourceNodata, WarpOption::SourceNodata);
    checked.destinationNodata = NodataValues(options.destinationNodata, WarpOption::DestinationNodata);
    // Comes after the other checks, so the CRS is planned only from options that have passed them.
    const WarpCrs crs = PlanWarpCrs(options);
    checked.crsWkt = crs.outputWkt;
    checked.reprojectFromWkt = crs.reprojectFromWkt;
    return checked;
}

std::vector<std::optional<double>> NodataForBands(const std::vector<std::optional<double>>& given, int bands,
                                                  const std::string& text, WarpOption option)
{
    // No values stays an empty list, not a list of empty optionals, so a caller can still tell
    // that nothing was given.
    if (given.empty()) {
        return {};
    }
    if (given.size() != 1 && given.size() != static_cast<size_t>(bands)) {
        throw WarpOptionError(option, " " + text + ": give one value, or one for each of the " + std::to_string(bands) +
                                          " bands");
    }
    std::vector<std::optional<double>> values;
    for (int b = 0; b < bands; ++b) {
        // A single value is repeated: {0} for 3 bands gives {0, 0, 0}. Otherwise band b takes
        // entry b.
        values.push_back(given[given.size() == 1 ? 0 : static_cast<size_t>(b)]);
    }
    return values;
}

} // namespace piecewise::kit
