#include "piecewise/kit/GdalWarp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include "files/InputFile.h"
#include "files/SideFiles.h"
#include "model/ModelInverse.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"
#include "raster/Memory.h"
#include "raster/ModelTransformer.h"
#include "raster/WarpFailureText.h"
#include "raster/WarpMemoryPlan.h"
#include "text/ProgressBar.h"

namespace piecewise::kit {

namespace {

// As WKT, or empty for none.
std::string OutputCrsWkt(const WarpRequest& request)
{
    if (!request.crs.empty()) {
        return CrsWkt(request.crs, "--crs", CrsOrigin::CommandLine);
    }
    if (!request.modelCrs.empty()) {
        return CrsWkt(request.modelCrs, "the model's output CRS", CrsOrigin::FileContents);
    }
    return {};
}

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string ExtensionOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    return Lower(path.substr(dot + 1));
}

// How a message names the output's driver: by -of when it was given, else by OUT's extension
// (naming -of there would point at an option nobody gave).
std::string DriverNamed(const WarpRequest& request, const std::string& name)
{
    if (request.format.empty()) {
        return request.output + ": ." + ExtensionOf(request.output) + " is " + name + ", a GDAL driver that";
    }
    return "-of " + name + ": the GDAL driver";
}

std::string AnotherFormat(const WarpRequest& request)
{
    return request.format.empty() ? "; give another format with -of" : "";
}

GDALDriverH OutputDriver(const WarpRequest& request)
{
    std::string name = request.format;
    if (name.empty()) {
        std::string extension = ExtensionOf(request.output);
        if (extension == "tif" || extension == "tiff") {
            name = "GTiff";
        } else if (extension == "png") {
            name = "PNG";
        } else if (extension == "jpg" || extension == "jpeg") {
            name = "JPEG";
        } else if (extension == "vrt") {
            name = "VRT";
        } else {
            for (int i = 0; i < GDALGetDriverCount() && name.empty() && !extension.empty(); ++i) {
                GDALDriverH driver = GDALGetDriver(i);
                const char* raster = GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr);
                const char* list = GDALGetMetadataItem(driver, GDAL_DMD_EXTENSIONS, nullptr);
                if (raster == nullptr || list == nullptr) {
                    continue;
                }
                CPLStringList extensions(CSLTokenizeString(list));
                if (extensions.FindString(extension.c_str()) >= 0) {
                    name = GDALGetDriverShortName(driver);
                }
            }
            if (name.empty()) {
                throw Error(request.output + ": cannot tell the output format from the name; give it with -of");
            }
        }
    }
    if (EQUAL(name.c_str(), "VRT")) {
        throw Error(request.output + ": a VRT output would refer to the model GDAL cannot read; write a GeoTIFF");
    }
    GDALDriverH driver = GDALGetDriverByName(name.c_str());
    if (driver == nullptr || GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) == nullptr) {
        throw Error("-of " + name + ": no such GDAL raster driver");
    }
    if (GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr) == nullptr &&
        GDALGetMetadataItem(driver, GDAL_DCAP_CREATECOPY, nullptr) == nullptr) {
        throw Error(DriverNamed(request, name) + " cannot create files" + AnotherFormat(request));
    }
    return driver;
}

// A driver may take the name and keep the raster elsewhere (MEM holds it in memory): the file
// it leaves empty, or takes away, is no output. A device written in place has no size to check.
void RequireWrittenFile(const std::string& path, const WarpRequest& request, const std::string& driverName)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || (S_ISREG(info.st_mode) && info.st_size == 0)) {
        throw Error(DriverNamed(request, driverName) + " writes no file" + AnotherFormat(request));
    }
}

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
    throw Error("-r " + name + ": not one of near, bilinear, cubic, cubicspline, lanczos, average, mode");
}

// One value for every band, or one per band; "None" for a band without one.
std::vector<std::optional<double>> NodataValues(const std::string& text, int bands, const std::string& option)
{
    std::vector<std::optional<double>> values;
    if (text.empty()) {
        return values;
    }
    CPLStringList tokens(CSLTokenizeString2(text.c_str(), " ,", 0));
    if (tokens.size() != 1 && tokens.size() != bands) {
        throw Error(option + " " + text + ": give one value, or one for each of the " + std::to_string(bands) +
                    " bands");
    }
    for (int b = 0; b < bands; ++b) {
        const char* token = tokens[tokens.size() == 1 ? 0 : b];
        if (EQUAL(token, "None")) {
            values.emplace_back();
            continue;
        }
        char* end = nullptr;
        double value = CPLStrtod(token, &end);
        if (end == token || *end != '\0') {
            throw Error(option + " " + text + ": not a number: " + token);
        }
        values.emplace_back(value);
    }
    return values;
}

struct Grid {
    int32_t width = 0;
    int32_t height = 0;
    std::array<double, 6> geoTransform{};
};

// As gdalwarp chooses it: square pixels keeping the input's detail, then -te, -tr, -tap, -ts.
Grid ChooseGrid(GDALDatasetH source, ModelTransformer& transformer, const WarpRequest& request)
{
    Grid grid;
    double extent[4];
    int width = 0, height = 0;
    if (GDALSuggestedWarpOutput2(source, TransformThroughModel, &transformer, grid.geoTransform.data(), &width, &height,
                                 extent, 0) != CE_None) {
        throw Error("cannot find the output grid: " + LastGdalError("the model maps the image to no area"));
    }
    double minX = grid.geoTransform[0], maxY = grid.geoTransform[3];
    double maxX = minX + grid.geoTransform[1] * width, minY = maxY + grid.geoTransform[5] * height;
    double xRes = grid.geoTransform[1], yRes = std::fabs(grid.geoTransform[5]);
    if (request.extent) {
        minX = (*request.extent)[0];
        minY = (*request.extent)[1];
        maxX = (*request.extent)[2];
        maxY = (*request.extent)[3];
        if (!(maxX > minX) || !(maxY > minY)) {
            throw Error("-te: XMIN must be below XMAX and YMIN below YMAX");
        }
    }
    double columns, rows;
    if (request.resolution) {
        xRes = (*request.resolution)[0];
        yRes = std::fabs((*request.resolution)[1]);
        if (!(xRes > 0) || !(yRes > 0)) {
            throw Error("-tr: the resolutions must be positive");
        }
        if (request.targetAligned) {
            minX = std::floor(minX / xRes) * xRes;
            maxX = std::ceil(maxX / xRes) * xRes;
            minY = std::floor(minY / yRes) * yRes;
            maxY = std::ceil(maxY / yRes) * yRes;
        }
        columns = std::floor((maxX - minX + xRes / 2) / xRes);
        rows = std::floor((maxY - minY + yRes / 2) / yRes);
    } else if (request.targetAligned) {
        throw Error("-tap needs -tr");
    } else if (request.size) {
        columns = request.size->columns;
        rows = request.size->rows;
        xRes = (maxX - minX) / columns;
        yRes = (maxY - minY) / rows;
    } else {
        columns = std::floor((maxX - minX + xRes / 2) / xRes);
        rows = std::floor((maxY - minY + yRes / 2) / yRes);
        if (request.extent) {
            xRes = (maxX - minX) / columns;
            yRes = (maxY - minY) / rows;
        }
    }
    if (!(columns >= 1) || !(rows >= 1) || columns > INT32_MAX || rows > INT32_MAX) {
        throw Error("the output grid would be " + std::to_string(columns) + " x " + std::to_string(rows) +
                    " pixels; give -tr, -ts or -te");
    }
    // What the PNG format holds at most on a side.
    constexpr double kMostPngSide = 1000000;
    if (EQUAL(request.format.c_str(), "PNG") || (request.format.empty() && ExtensionOf(request.output) == "png")) {
        if (columns > kMostPngSide || rows > kMostPngSide) {
            throw Error("the output grid would be " + std::to_string(static_cast<int64_t>(columns)) + "x" +
                        std::to_string(static_cast<int64_t>(rows)) + " pixels; a PNG side has at most 1000000");
        }
    }
    grid.width = static_cast<int32_t>(columns);
    grid.height = static_cast<int32_t>(rows);
    grid.geoTransform = {minX, xRes, 0.0, maxY, 0.0, -yRes};
    return grid;
}

int ReportProgress(double complete, const char*, void* argument)
{
    static_cast<ProgressBar*>(argument)->Update(static_cast<int64_t>(complete * 1000), 1000);
    return TRUE;
}

// The scale of the part of the work between from and to, for GDAL's nested progress.
struct ProgressPart {
    ProgressBar* bar;
    double from, to;
};

int ReportPartProgress(double complete, const char* message, void* argument)
{
    auto* part = static_cast<ProgressPart*>(argument);
    return ReportProgress(part->from + complete * (part->to - part->from), message, part->bar);
}

// GDAL's own choice for a world file: "map.png" -> "map.pgw", "map.jpg" -> "map.jgw".
std::string WorldFilePath(const std::string& image)
{
    std::string extension = ExtensionOf(image);
    if (extension.size() < 2) {
        return image + ".wld";
    }
    return image.substr(0, image.size() - extension.size()) + extension.front() + extension.back() + "w";
}

uint64_t DiskFree(const std::string& path)
{
    struct statvfs info {};
    if (statvfs(FolderOf(path).c_str(), &info) != 0) {
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

bool Compressed(const WarpRequest& request)
{
    for (const std::string& option : request.creationOptions) {
        if (Lower(option).rfind("compress=", 0) == 0 && Lower(option) != "compress=none") {
            return true;
        }
    }
    return false;
}

// The threads that fit, from what the warper, the block cache, the output driver and each
// thread's model copy take.
WarpThreadPlan PlanThreads(const WarpRequest& request, uint64_t copyBytes, const std::string& driverName,
                           uint64_t outputRowBytes)
{
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    WarpMemoryNeeds needs;
    needs.workingMemory = static_cast<uint64_t>(request.workingMemoryBytes);
    needs.blockCache = static_cast<uint64_t>(GDALGetCacheMax64());
    needs.modelCopy = copyBytes;
    needs.threadSpace = ThreadAddressSpace();
    needs.compressionThreads = CompressionThreads(driverName, request.creationOptions, cores);
    needs.compressionBuffer = CompressionBlockBytes(outputRowBytes);
    return PlanWarpThreads(needs, request.threads, cores, MemoryRoomNow());
}

struct OutputPlan {
    int bands = 0;
    int colourBands = 0;
    int sourceAlpha = 0;      // the source's alpha band, or 0
    int destinationAlpha = 0; // the output's alpha band, or 0
    GDALDataType type = GDT_Byte;
};

OutputPlan PlanOutput(GDALDatasetH source, const WarpRequest& request)
{
    OutputPlan plan;
    const int count = GDALGetRasterCount(source);
    if (count < 1) {
        throw Error(request.input + ": the raster has no bands");
    }
    GDALRasterBandH last = GDALGetRasterBand(source, count);
    plan.sourceAlpha = count > 1 && GDALGetRasterColorInterpretation(last) == GCI_AlphaBand ? count : 0;
    plan.colourBands = plan.sourceAlpha != 0 ? count - 1 : count;
    plan.bands = count;
    if (plan.sourceAlpha != 0) {
        plan.destinationAlpha = count;
    } else if (request.destinationAlpha) {
        plan.bands = count + 1;
        plan.destinationAlpha = count + 1;
    }
    plan.type = GDALGetRasterDataType(GDALGetRasterBand(source, 1));
    if (!request.outputType.empty()) {
        plan.type = GDALGetDataTypeByName(request.outputType.c_str());
        if (plan.type == GDT_Unknown) {
            throw Error("-ot " + request.outputType +
                        ": not a GDAL data type (Byte, UInt16, Int16, UInt32, Int32, "
                        "Float32, Float64, ...)");
        }
    }
    return plan;
}

// Creates the warp's target: the output itself, or a scratch GeoTIFF for a driver that only copies.
Dataset CreateTarget(GDALDriverH driver, const std::string& path, const Grid& grid, const OutputPlan& plan,
                     const std::vector<std::string>& creationOptions, const std::string& output)
{
    CPLStringList options;
    for (const std::string& option : creationOptions) {
        options.AddString(option.c_str());
    }
    Dataset made(GDALCreate(driver, path.c_str(), grid.width, grid.height, plan.bands, plan.type, options.List()));
    if (!made) {
        throw Error(OutputFailureText("cannot create", output, path, LastGdalError("the driver refused")));
    }
    return made;
}

} // namespace

WarpSummary WarpWithGdal(const PiecewiseXForm& forward, const WarpRequest& request)
{
    GdalSession session;
    RefuseSpecialFile(request.input);
    Dataset source(GDALOpenEx(request.input.c_str(), GDAL_OF_RASTER, nullptr, nullptr, nullptr));
    if (!source) {
        throw Error(InputFailureText(request.input));
    }
    GDALDriverH driver = OutputDriver(request);
    const std::string crs = OutputCrsWkt(request);
    const bool direct = GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr) != nullptr;
    const GDALResampleAlg resampling = Resampling(request.resampling);
    if (!(request.errorThreshold >= 0)) {
        throw Error("-et: the error threshold must be 0 or more pixels");
    }
    if (!(request.workingMemoryBytes >= 1024 * 1024)) {
        throw Error("-wm: the working memory must be at least 1 MB");
    }
    OutputPlan plan = PlanOutput(source.get(), request);
    std::vector<std::optional<double>> sourceNodata =
        NodataValues(request.sourceNodata, plan.colourBands, "-srcnodata");
    std::vector<std::optional<double>> destinationNodata =
        NodataValues(request.destinationNodata, plan.colourBands, "-dstnodata");
    if (sourceNodata.empty()) {
        for (int b = 1; b <= plan.colourBands; ++b) {
            int has = FALSE;
            double value = GDALGetRasterNoDataValue(GDALGetRasterBand(source.get(), b), &has);
            sourceNodata.push_back(has ? std::optional<double>(value) : std::nullopt);
        }
        if (std::none_of(sourceNodata.begin(), sourceNodata.end(), [](auto& v) { return v.has_value(); })) {
            sourceNodata.clear();
        }
    }
    if (destinationNodata.empty()) {
        destinationNodata = sourceNodata; // as gdalwarp carries the input's nodata over
    }

    PiecewiseXForm inverse(forward);
    if (inverse.PieceCount() != forward.PieceCount()) {
        throw Error("cannot copy the model: out of memory");
    }
    InvertModel(inverse, "the model");
    uint64_t heapBefore = HeapInUse();
    std::unique_ptr<ModelTransformer> transformer = MakeModelTransformer(forward, inverse);
    uint64_t heapAfter = HeapInUse();
    const uint64_t copyBytes = std::max<uint64_t>(heapAfter > heapBefore ? heapAfter - heapBefore : 0,
                                                  uint64_t{512} * static_cast<uint64_t>(forward.PieceCount()));
    Grid grid = ChooseGrid(source.get(), *transformer, request);
    SetDestinationGeoTransform(*transformer, grid.geoTransform.data());
    const uint64_t pixelBytes =
        static_cast<uint64_t>(plan.bands) * static_cast<uint64_t>(GDALGetDataTypeSizeBytes(plan.type));
    const WarpThreadPlan threadPlan =
        PlanThreads(request, copyBytes, GDALGetDriverShortName(driver), static_cast<uint64_t>(grid.width) * pixelBytes);
    const int32_t threads = threadPlan.threads;
    const uint64_t outputBytes = static_cast<uint64_t>(grid.width) * static_cast<uint64_t>(grid.height) * pixelBytes;
    const uint64_t diskNeeded = direct ? outputBytes : 2 * outputBytes;
    RefuseReadOnlyOutput(request.output);
    const uint64_t diskFree = DiskFree(request.output);
    if (!Compressed(request) && diskNeeded > diskFree) {
        throw Error("the " + std::to_string(grid.width) + "x" + std::to_string(grid.height) + " output takes " +
                    Megabytes(diskNeeded) + " on disk uncompressed; " + Megabytes(diskFree) + " free there");
    }

    AtomicFile output(request.output);
    if (output.TemporaryPath().empty()) {
        throw Error(request.output + ": a raster is written to a regular file, not a device or FIFO");
    }
    SideFiles sides(output);
    std::unique_ptr<AtomicFile> scratch;
    std::unique_ptr<AtomicFile> world;
    // The formats whose files hold no georeferencing get a world file beside them.
    const std::string driverName = GDALGetDriverShortName(driver);
    const bool ownGeoreference =
        driverName != "PNG" && driverName != "JPEG" && driverName != "GIF" && driverName != "BMP";
    WarpSummary summary;
    if (!ownGeoreference) {
        summary.worldFile = WorldFilePath(request.output);
        world = std::make_unique<AtomicFile>(summary.worldFile);
    }
    std::string targetPath = output.TemporaryPath();
    GDALDriverH targetDriver = driver;
    if (!direct) {
        scratch = std::make_unique<AtomicFile>(request.output + ".warp");
        targetPath = scratch->TemporaryPath();
        targetDriver = GDALGetDriverByName("GTiff");
    }
    ProgressBar bar("warp", request.progress && StderrIsTerminal());
    {
        ScopedNoSideFiles noSideFiles;
        Dataset target = CreateTarget(targetDriver, targetPath, grid, plan,
                                      direct ? request.creationOptions : std::vector<std::string>{"BIGTIFF=IF_SAFER"},
                                      request.output);
        GDALSetGeoTransform(target.get(), grid.geoTransform.data());
        if (!crs.empty()) {
            GDALSetProjection(target.get(), crs.c_str());
        }
        for (int b = 1; b <= plan.bands; ++b) {
            GDALRasterBandH band = GDALGetRasterBand(target.get(), b);
            if (b == plan.destinationAlpha) {
                GDALSetRasterColorInterpretation(band, GCI_AlphaBand);
                continue;
            }
            GDALSetRasterColorInterpretation(band,
                                             GDALGetRasterColorInterpretation(GDALGetRasterBand(source.get(), b)));
            if (!destinationNodata.empty() && destinationNodata[b - 1]) {
                GDALSetRasterNoDataValue(band, *destinationNodata[b - 1]);
            }
        }

        GDALWarpOptions* options = GDALCreateWarpOptions();
        std::unique_ptr<GDALWarpOptions, void (*)(GDALWarpOptions*)> optionsOwner(options, GDALDestroyWarpOptions);
        options->hSrcDS = source.get();
        options->hDstDS = target.get();
        options->eResampleAlg = resampling;
        options->dfWarpMemoryLimit = request.workingMemoryBytes;
        options->nBandCount = plan.colourBands;
        options->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * plan.colourBands));
        options->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * plan.colourBands));
        for (int b = 0; b < plan.colourBands; ++b) {
            options->panSrcBands[b] = b + 1;
            options->panDstBands[b] = b + 1;
        }
        options->nSrcAlphaBand = plan.sourceAlpha;
        options->nDstAlphaBand = plan.destinationAlpha;
        if (!sourceNodata.empty()) {
            options->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double) * plan.colourBands));
            for (int b = 0; b < plan.colourBands; ++b) {
                // A band without one gets a value no sample has.
                options->padfSrcNoDataReal[b] = sourceNodata[b] ? *sourceNodata[b] : -1.79e308;
            }
        }
        if (!destinationNodata.empty()) {
            options->padfDstNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double) * plan.colourBands));
            for (int b = 0; b < plan.colourBands; ++b) {
                options->padfDstNoDataReal[b] = destinationNodata[b] ? *destinationNodata[b] : 0.0;
            }
        }
        options->papszWarpOptions =
            CSLSetNameValue(options->papszWarpOptions, "INIT_DEST", destinationNodata.empty() ? "0" : "NO_DATA");
        options->papszWarpOptions =
            CSLSetNameValue(options->papszWarpOptions, "NUM_THREADS", std::to_string(threads).c_str());
        ModelTransformerRegistration registration;
        SetErrorThreshold(*transformer, request.errorThreshold);
        options->pfnTransformer = TransformThroughModel;
        options->pTransformerArg = transformer.get();
        ProgressPart warpPart{&bar, 0.0, direct ? 1.0 : 0.8};
        options->pfnProgress = ReportPartProgress;
        options->pProgressArg = &warpPart;

        GDALWarpOperation operation;
        if (operation.Initialize(options) != CE_None) {
            throw Error("cannot set up the warp: " + LastGdalError("GDAL refused the options"));
        }
        // Reading and writing overlap the warping, as with gdalwarp -multi.
        if (operation.ChunkAndWarpMulti(0, 0, grid.width, grid.height) != CE_None) {
            throw Error(WarpRunFailureText(request.output, targetPath,
                                           session.FirstError(LastGdalError("GDAL gave no reason"))));
        }
        // GDAL's threaded kernel may stop reporting short of the end (with an alpha band, at 75%).
        ReportPartProgress(1.0, nullptr, &warpPart);
        if (!direct) {
            CPLStringList copyOptions;
            for (const std::string& option : request.creationOptions) {
                copyOptions.AddString(option.c_str());
            }
            ProgressPart copyPart{&bar, 0.8, 1.0};
            Dataset copied(GDALCreateCopy(driver, output.TemporaryPath().c_str(), target.get(), FALSE,
                                          copyOptions.List(), ReportPartProgress, &copyPart));
            if (!copied) {
                throw Error(OutputFailureText("cannot write", request.output, output.TemporaryPath(),
                                              LastGdalError("the driver refused")));
            }
            ReportPartProgress(1.0, nullptr, &copyPart);
            if (!CloseDataset(copied.release())) {
                throw Error(OutputFailureText("cannot write", request.output, output.TemporaryPath(),
                                              LastGdalError("the driver failed")));
            }
        }
        if (!CloseDataset(target.release())) {
            throw Error(OutputFailureText("cannot write", request.output, output.TemporaryPath(),
                                          LastGdalError("the driver failed")));
        }
    }
    RequireWrittenFile(output.TemporaryPath(), request, driverName);
    if (world) {
        // GDAL writes the world file at the name with the extension replaced: the temporary file's own.
        if (!GDALWriteWorldFile(world->TemporaryPath().c_str(), ExtensionOf(world->TemporaryPath()).c_str(),
                                grid.geoTransform.data())) {
            throw Error(summary.worldFile + ": cannot write the world file");
        }
        world->Finish();
    }
    output.Finish();
    summary.sideFiles = sides.Place();
    output.Place();
    if (world) {
        world->Place();
    }
    summary.threads = threads;
    summary.memoryNote = threadPlan.note;
    summary.width = grid.width;
    summary.height = grid.height;
    summary.bands = plan.bands;
    summary.dataType = GDALGetDataTypeName(plan.type);
    summary.driver = GDALGetDriverShortName(driver);
    summary.geoTransform = grid.geoTransform;
    return summary;
}

} // namespace piecewise::kit
