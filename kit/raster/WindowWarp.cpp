/*
 * Warps one window of an output grid at a time, reading either a file or samples that the caller
 * holds in memory. ChooseOutputGrid settles the grid, SourceWindowFor tells which source pixels a
 * window of it needs, and WarpWindow makes that window's samples. Nothing is kept between calls:
 * each opens its own GdalSession and checks the options again, and the grid travels through the
 * caller. SourceWindowFor and WarpWindow find the kernel scale and source window by the same
 * steps, so with the same inputs the pixels the caller was told to supply are the ones the warp
 * asks for.
 */
#include "piecewise/kit/WindowWarp.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_vrt.h>

#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"
#include "raster/RasterInput.h"
#include "raster/SourceBounds.h"
#include "raster/WarpFailureText.h"
#include "raster/WarpGrid.h"
#include "raster/WarpPlan.h"
#include "raster/WarpRun.h"
#include "raster/WarpTarget.h"
#include "raster/WarpValidation.h"

namespace piecewise::kit {

namespace {

std::string WindowText(const PixelWindow& w)
{
    return std::to_string(w.columns) + "x" + std::to_string(w.rows) + " at column " + std::to_string(w.column) +
           ", row " + std::to_string(w.row);
}

PixelBox BoxOf(const PixelWindow& w)
{
    return PixelBox{w.column, w.row, w.columns, w.rows};
}

PixelWindow WindowOf(const PixelBox& b)
{
    return PixelWindow{b.column, b.row, b.columns, b.rows};
}

// The start is tested for being non-negative before it is subtracted from the size, so the
// subtraction cannot overflow, whereas column + columns could. For a width of 100, column 90
// leaves room for at most 10 columns.
bool Inside(const PixelWindow& part, int32_t width, int32_t height)
{
    return part.columns >= 1 && part.rows >= 1 && part.column >= 0 && part.row >= 0 &&
           part.columns <= width - part.column && part.rows <= height - part.row;
}

// The ends are added in 64 bits because the caller's held window gets here before CheckedSamples
// has tested it: column 2,000,000,000 plus 1,000,000,000 columns does not fit in 32 bits.
bool Covers(const PixelWindow& outer, const PixelWindow& inner)
{
    return inner.column >= outer.column && inner.row >= outer.row &&
           int64_t{inner.column} + inner.columns <= int64_t{outer.column} + outer.columns &&
           int64_t{inner.row} + inner.rows <= int64_t{outer.row} + outer.rows;
}

// GDAL's in-memory dataset over samples laid out band after band. Borrowed: they must outlive it.
Dataset BandSequentialDataset(int32_t width, int32_t height, int32_t bands, GDALDataType type, void* samples)
{
    // Made with no bands, since bands asked for here would get memory of their own. They are added
    // below over the caller's samples.
    Dataset made(GDALCreate(GDALGetDriverByName("MEM"), "", width, height, 0, type, nullptr));
    if (!made) {
        throw Error("cannot make an in-memory raster: " + LastGdalError("GDAL refused"));
    }
    const size_t sampleBytes = static_cast<size_t>(GDALGetDataTypeSizeBytes(type));
    // Bands follow one another without padding: for 100x50 UInt16 samples a band takes 2 * 100 *
    // 50 = 10,000 bytes, so the second begins at byte 10,000 and rows are 200 bytes apart.
    const size_t bandBytes = sampleBytes * static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int32_t b = 0; b < bands; ++b) {
        // Zeroed first because CPLPrintPointer does not end its text with a null.
        char pointer[64] = {};
        CPLPrintPointer(pointer, static_cast<char*>(samples) + static_cast<size_t>(b) * bandBytes, sizeof(pointer));
        CPLStringList options;
        options.SetNameValue("DATAPOINTER", pointer);
        options.SetNameValue("PIXELOFFSET", std::to_string(sampleBytes).c_str());
        options.SetNameValue("LINEOFFSET", std::to_string(sampleBytes * static_cast<size_t>(width)).c_str());
        if (GDALAddBand(made.get(), type, options.List()) != CE_None) {
            throw Error("cannot make an in-memory raster: " + LastGdalError("GDAL refused a band"));
        }
    }
    return made;
}

// A source of the whole raster's size: the file, or the held samples placed where they sit in it.
struct OpenedSource {
    // Declared before whole so that it is destroyed after it: with held samples, the bands of
    // whole read from this dataset.
    Dataset held;  // the samples in memory, or null
    Dataset whole; // what the warp reads
};

OpenedSource OpenFile(const WindowSource& source)
{
    // The input is checked before GDAL opens it. The held member stays null, as a file supplies
    // its own pixels.
    CheckRasterInput(source.input, source.rawVrtBands);
    OpenedSource opened;
    opened.whole.reset(GDALOpenEx(source.input.c_str(), GDAL_OF_RASTER, nullptr, nullptr, nullptr));
    if (!opened.whole) {
        throw Error(InputFailureText(source.input));
    }
    return opened;
}

// Tests the size, data type and band count the caller states for samples in memory, and returns
// the type as GDAL's enum. The code that later multiplies these numbers relies on their being
// positive.
GDALDataType CheckedShape(const WindowSource& source)
{
    if (source.width < 1 || source.height < 1) {
        throw Error("the source's size " + std::to_string(source.width) + "x" + std::to_string(source.height) +
                    ": each must be at least 1");
    }
    const GDALDataType type = GDALGetDataTypeByName(source.dataType.c_str());
    if (type == GDT_Unknown) {
        throw Error("the samples' data type " + source.dataType + ": not a GDAL data type");
    }
    // An alpha band needs at least one colour band beside it, so with alpha the least count is 2.
    if (source.bands < 1 || (source.lastBandIsAlpha && source.bands < 2)) {
        throw Error("the samples' bands: " + std::to_string(source.bands) +
                    (source.lastBandIsAlpha ? ", with an alpha band, need at least 2" : ": need at least 1"));
    }
    return type;
}

// The source's shape without its samples: bands that read nothing, for choosing a grid and
// planning bands before anything is read.
Dataset ShapeOnly(const WindowSource& source, GDALDataType type)
{
    // A VRT takes no memory for pixels, however large the source is. Its bands can also be given
    // sources later, which is how HeldSource puts the samples in.
    Dataset made(static_cast<GDALDatasetH>(VRTCreate(source.width, source.height)));
    if (!made) {
        throw Error("cannot describe the source: " + LastGdalError("GDAL refused"));
    }
    for (int b = 1; b <= source.bands; ++b) {
        if (GDALAddBand(made.get(), type, nullptr) != CE_None) {
            throw Error("cannot describe the source: " + LastGdalError("GDAL refused a band"));
        }
    }
    // The alpha band is the last one, and GDAL numbers bands from 1, so its number equals the band
    // count.
    if (source.lastBandIsAlpha) {
        GDALSetRasterColorInterpretation(GDALGetRasterBand(made.get(), source.bands), GCI_AlphaBand);
    }
    return made;
}

// An empty input name means the samples are in memory. Then only the shape is described here, and
// the sample pointer is not looked at.
OpenedSource OpenSource(const WindowSource& source)
{
    if (!source.input.empty()) {
        return OpenFile(source);
    }
    OpenedSource opened;
    opened.whole = ShapeOnly(source, CheckedShape(source));
    return opened;
}

// The order matters: the shape is checked first, then the window against it, and only then the
// byte count, which is computed from both. Returns the samples' type.
GDALDataType CheckedSamples(const WindowWarpRequest& request)
{
    const GDALDataType type = CheckedShape(request.source);
    if (!Inside(request.held, request.source.width, request.source.height)) {
        throw Error("the samples' window " + WindowText(request.held) + " is not inside the " +
                    std::to_string(request.source.width) + "x" + std::to_string(request.source.height) + " source");
    }
    // Inside has already ensured that the window's sides are at least 1; a negative one would turn
    // into a huge number in the cast. Example: 100x50 pixels, 3 bands of UInt16 must be exactly
    // 100 * 50 * 3 * 2 = 30,000 bytes.
    const uint64_t expected = static_cast<uint64_t>(request.held.columns) * static_cast<uint64_t>(request.held.rows) *
                              static_cast<uint64_t>(request.source.bands) *
                              static_cast<uint64_t>(GDALGetDataTypeSizeBytes(type));
    if (request.samples == nullptr || request.byteCount != expected) {
        throw Error("the samples hold " + std::to_string(request.byteCount) +
                    " bytes; their window, bands and type take " + std::to_string(expected));
    }
    return type;
}

// Presents the held samples as a raster of the full source size, so the warp can use source pixel
// coordinates unchanged. The samples become an in-memory dataset, and each VRT band gets one
// source that points into it. Nothing is copied, so request.samples must stay valid for as long as
// the result is used.
OpenedSource HeldSource(const WindowWarpRequest& request)
{
    const GDALDataType type = CheckedSamples(request);
    OpenedSource opened;
    // GDAL only reads the samples; its in-memory dataset takes a writable pointer all the same.
    opened.held = BandSequentialDataset(request.held.columns, request.held.rows, request.source.bands, type,
                                        const_cast<void*>(request.samples));
    opened.whole = ShapeOnly(request.source, type);
    for (int b = 1; b <= request.source.bands; ++b) {
        auto* band = static_cast<VRTSourcedRasterBandH>(GDALGetRasterBand(opened.whole.get(), b));
        // The whole held raster goes to a rectangle of the same size at the held column and row,
        // so pixels map one to one and "near" has nothing to resample. With 100x50 held at column
        // 300, row 200, source pixel (310, 205) is read from held pixel (10, 5). Pixels outside
        // that rectangle have no source and read as 0.
        if (VRTAddSimpleSource(band, GDALGetRasterBand(opened.held.get(), b), 0, 0, request.held.columns,
                               request.held.rows, request.held.column, request.held.row, request.held.columns,
                               request.held.rows, "near", VRT_NODATA_UNSET) != CE_None) {
            throw Error("cannot place the samples in the source: " + LastGdalError("GDAL refused"));
        }
    }
    return opened;
}

// The transformer on the grid, exact until the warp sets its threshold.
PreparedTransformer TransformerOnGrid(const PiecewiseXForm& forward, const CheckedOptions& checked,
                                      const OutputGrid& grid, GdalSession& session)
{
    if (grid.width < 1 || grid.height < 1) {
        throw Error("the output grid's size " + std::to_string(grid.width) + "x" + std::to_string(grid.height) +
                    ": each must be at least 1");
    }
    // The transformer is given the session's address, so the session must outlive it.
    PreparedTransformer prepared = PrepareTransformer(forward, checked, &session);
    // ScaleOf and SourceWindowOf work in the grid's pixels, so the geotransform has to be set
    // before either is called.
    SetDestinationGeoTransform(*prepared.transformer, grid.geoTransform.data());
    return prepared;
}

// The grid's kernel scale, as given or found from it.
KernelScale ScaleOf(ModelTransformer& transformer, const OutputGrid& grid, int32_t sourceWidth, int32_t sourceHeight)
{
    // Both must be positive to be used: 2 and 0 leads to finding both again. The scale belongs to
    // the whole grid and not to the window, so neighbouring windows are resampled alike and meet
    // without a step.
    if (grid.kernelScaleX > 0 && grid.kernelScaleY > 0) {
        return KernelScale{grid.kernelScaleX, grid.kernelScaleY};
    }
    return WholeGridKernelScale(transformer, grid.width, grid.height, sourceWidth, sourceHeight);
}

void CheckWindow(const OutputGrid& grid, const PixelWindow& window)
{
    if (!Inside(window, grid.width, grid.height)) {
        throw Error("the window " + WindowText(window) + " is not inside the " + std::to_string(grid.width) + "x" +
                    std::to_string(grid.height) + " output grid");
    }
}

// What the warp leaves where no source pixel lands: the nodata, else 0, as INIT_DEST does.
void FillUnreached(WindowWarpResult& result, const BandPlan& plan, GDALDataType type)
{
    // Only the colour bands are written. An alpha band keeps the zeros that WarpWindow put in the
    // buffer, so these pixels stay transparent.
    const int sampleBytes = GDALGetDataTypeSizeBytes(type);
    const size_t bandSamples = static_cast<size_t>(result.width) * static_cast<size_t>(result.height);
    for (int b = 0; b < plan.colourBands; ++b) {
        // Zero is used both when no nodata was given at all and when this band's entry is "None".
        const double value = plan.destinationNodata.empty() || !plan.destinationNodata[static_cast<size_t>(b)]
                                 ? 0.0
                                 : *plan.destinationNodata[static_cast<size_t>(b)];
        uint8_t* band = result.samples.data() + static_cast<size_t>(b) * bandSamples * sampleBytes;
        // A source step of 0 repeats the one value across the band, converted to the output type.
        // A value the type cannot hold is clamped: -9999 becomes 0 in a Byte band.
        GDALCopyWords64(&value, GDT_Float64, 0, band, type, sampleBytes, static_cast<GPtrDiff_t>(bandSamples));
    }
}

} // namespace

// Works from the source's shape, so for samples in memory it can be called before any have been
// read. The kernel scale is not filled in here; ScaleOf finds it when the grid comes back without
// one.
OutputGrid ChooseOutputGrid(const PiecewiseXForm& forward, const WindowSource& source, const WarpOptions& options)
{
    // Declared first so that it ends last, after the datasets and the transformer made while it is
    // open.
    GdalSession session;
    const CheckedOptions checked = CheckWarpOptions(options);
    // Has to be in force before OpenSource, and stays so while the bands are planned and the grid
    // is chosen.
    ScopedUntrustedVrt untrustedVrt(source.rawVrtBands);
    OpenedSource opened = OpenSource(source);
    const BandPlan plan =
        PlanBands(opened.whole.get(), source.input.empty() ? "the samples" : source.input, options, checked);
    PreparedTransformer prepared = PrepareTransformer(forward, checked, &session);
    const Grid grid = ChooseGrid(opened.whole.get(), *prepared.transformer, options);
    return OutputGrid{grid.width,     grid.height, grid.geoTransform,
                      checked.crsWkt, plan.bands,  GDALGetDataTypeName(plan.type)};
}

// Returns nothing when the window needs no source pixels; WarpWindow then fills it without looking
// at any samples.
std::optional<PixelWindow> SourceWindowFor(const PiecewiseXForm& forward, const WindowSource& source,
                                           const OutputGrid& grid, const PixelWindow& window,
                                           const WarpOptions& options)
{
    GdalSession session;
    const CheckedOptions checked = CheckWarpOptions(options);
    int32_t width = 0, height = 0;
    {
        // Only the source's size is wanted, so the dataset is closed at the end of this block,
        // before the transformer is made.
        ScopedUntrustedVrt untrustedVrt(source.rawVrtBands);
        OpenedSource opened = OpenSource(source);
        width = GDALGetRasterXSize(opened.whole.get());
        height = GDALGetRasterYSize(opened.whole.get());
    }
    CheckWindow(grid, window);
    PreparedTransformer prepared = TransformerOnGrid(forward, checked, grid, session);
    const KernelScale scale = ScaleOf(*prepared.transformer, grid, width, height);
    // The resampling and the scale are passed along because the kernel reaches beyond the pixels
    // that the window itself lands on.
    const std::optional<PixelBox> read =
        SourceWindowOf(*prepared.transformer, BoxOf(window), checked.resampling, scale, width, height);
    return read ? std::optional<PixelWindow>(WindowOf(*read)) : std::nullopt;
}

// Plans from the source's shape, finds the source window, and only then turns to the pixels. The
// samples are checked and wrapped just when the window needs them, so a request whose window
// reaches no source pixel may carry none.
WindowWarpResult WarpWindow(const PiecewiseXForm& forward, const WindowWarpRequest& request)
{
    GdalSession session;
    // The request serves as the WarpOptions as well, here and in the calls to PlanBands and
    // RunWarp.
    const CheckedOptions checked = CheckWarpOptions(request);
    ScopedUntrustedVrt untrustedVrt(request.source.rawVrtBands); // the warp opens a VRT's sources as it reads
    const bool inMemory = request.source.input.empty();
    OpenedSource opened = OpenSource(request.source); // samples in memory: their shape, until they are needed
    const int32_t sourceWidth = GDALGetRasterXSize(opened.whole.get());
    const int32_t sourceHeight = GDALGetRasterYSize(opened.whole.get());
    const BandPlan plan =
        PlanBands(opened.whole.get(), inMemory ? "the samples" : request.source.input, request, checked);
    CheckWindow(request.grid, request.window);
    PreparedTransformer prepared = TransformerOnGrid(forward, checked, request.grid, session);
    const KernelScale scale = ScaleOf(*prepared.transformer, request.grid, sourceWidth, sourceHeight);
    const std::optional<PixelBox> read = SourceWindowOf(*prepared.transformer, BoxOf(request.window),
                                                        checked.resampling, scale, sourceWidth, sourceHeight);

    WindowWarpResult result;
    result.width = request.window.columns;
    result.height = request.window.rows;
    result.bands = plan.bands;
    result.dataType = GDALGetDataTypeName(plan.type);
    const uint64_t bytes = static_cast<uint64_t>(result.width) * static_cast<uint64_t>(result.height) *
                           static_cast<uint64_t>(plan.bands) *
                           static_cast<uint64_t>(GDALGetDataTypeSizeBytes(plan.type));
    // Sized once, before the target dataset borrows its memory; resizing it later would leave that
    // dataset pointing at freed memory. The zeros also serve as the alpha of an unreached window.
    result.samples.assign(static_cast<size_t>(bytes), 0);
    // No source pixel is needed, so the window is filled and returned with sourceRead left as it
    // was initialised.
    if (!read) {
        FillUnreached(result, plan, plan.type);
        return result;
    }
    result.sourceRead = WindowOf(*read);
    if (inMemory) {
        // Pixels missing from the held window would read as 0 and be blended in as if they were
        // real, so partial cover is an error. Holding more than is needed is fine.
        if (!Covers(request.held, WindowOf(*read))) {
            throw Error("the samples' window " + WindowText(request.held) + " does not cover the source window " +
                        WindowText(WindowOf(*read)) + " the output window reads");
        }
        // Replaces the bare shape with one of the same size, bands and type that has the samples
        // behind it, so the plan and source window found above still apply.
        opened = HeldSource(request);
    }
    GDALDatasetH source = opened.whole.get();
    // The grid stays the full one although the target is only as large as the window; the part
    // below tells the warp where the window lies in it.
    const Grid grid{request.grid.width, request.grid.height, request.grid.geoTransform};
    {
        // The dataset writes straight into result.samples. The block closes it before the result
        // is returned, so nothing borrows the buffer any longer.
        Dataset target =
            BandSequentialDataset(result.width, result.height, plan.bands, plan.type, result.samples.data());
        const WarpPart part{BoxOf(request.window), *read, scale};
        RunWarp(source, target.get(), *prepared.transformer, grid, plan, checked, request, 1, {}, session, {}, &part);
    }
    return result;
}

} // namespace piecewise::kit
