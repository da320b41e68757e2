/*
 * Warps a raster file into a new output file through a piecewise model. The request, bands, grid,
 * threads and disk space are settled before the target is created. A driver that can create files
 * takes the warp directly; for one that only copies, the warp fills a GeoTIFF scratch file that is
 * then copied into the output. Both steps report through one Progress, and a callback that returns
 * false stops GDAL and ends the call as a cancel. The target is closed and the output checked
 * before the files are put in place.
 */
#include "piecewise/kit/GdalWarp.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <sys/statvfs.h>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "fit/SplineMeshNote.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"
#include "raster/Memory.h"
#include "raster/OutputFormat.h"
#include "raster/RasterInput.h"
#include "raster/WarpGrid.h"
#include "raster/WarpPlacement.h"
#include "raster/WarpPlan.h"
#include "raster/WarpRun.h"
#include "raster/WarpTarget.h"
#include "raster/WarpFailureText.h"
#include "raster/WarpValidation.h"

namespace piecewise::kit {

namespace {

Dataset OpenInput(const std::string& path)
{
    Dataset source(GDALOpenEx(path.c_str(), GDAL_OF_RASTER, nullptr, nullptr, nullptr));
    if (!source) {
        throw Error(InputFailureText(path));
    }
    return source;
}

uint64_t DiskFree(const std::string& path)
{
    struct statvfs info {};
    if (statvfs(FolderOf(path).c_str(), &info) != 0) {
        // When the free space cannot be told, the largest value lets the later comparison pass
        // instead of refusing the warp.
        return UINT64_MAX;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1,000,000 blocks of
    // 4096 bytes are 4,096,000,000 bytes.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

bool Compressed(const WarpRequest& request)
{
    // Each option is a copy, so lowering its case leaves the request as the caller wrote it.
    // COMPRESS=DEFLATE counts as compressed, COMPRESS=NONE does not.
    for (std::string option : request.creationOptions) {
        std::transform(option.begin(), option.end(), option.begin(), [](unsigned char c) { return std::tolower(c); });
        if (option.rfind("compress=", 0) == 0 && option != "compress=none") {
            return true;
        }
    }
    return false;
}

// An uncompressed output, and the scratch file of a driver that only copies, must fit on the disk.
void CheckDiskSpace(const WarpRequest& request, const Grid& grid, const BandPlan& plan, bool direct)
{
    const uint64_t pixelBytes =
        static_cast<uint64_t>(plan.bands) * static_cast<uint64_t>(GDALGetDataTypeSizeBytes(plan.type));
    const uint64_t outputBytes = static_cast<uint64_t>(grid.width) * static_cast<uint64_t>(grid.height) * pixelBytes;
    // The scratch file is still there while the output is written, so both must fit: 1000 x 1000
    // pixels in 3 Byte bands need 3,000,000 bytes directly and 6,000,000 with a scratch file.
    const uint64_t diskNeeded = direct ? outputBytes : 2 * outputBytes;
    RefuseReadOnlyOutput(request.output);
    const uint64_t diskFree = DiskFree(request.output);
    // A compressed size is not known beforehand, so such an output is not held against the free
    // space.
    if (!Compressed(request) && diskNeeded > diskFree) {
        throw Error("the " + std::to_string(grid.width) + "x" + std::to_string(grid.height) + " output takes " +
                    Megabytes(diskNeeded) + " on disk uncompressed; " + Megabytes(diskFree) + " free there");
    }
}

// The caller's progress callback, called from one thread at a time with a rising fraction: GDAL's
// warper reports from more than one thread, out of order.
struct Progress {
    explicit Progress(const std::function<bool(double)>& callback)
        : report(callback)
    {}
    // Only a reference, so the request that holds the callback must outlive this object.
    const std::function<bool(double)>& report;
    std::mutex mutex; // guards last and cancelled
    // Below any clamped fraction, so that a first report of 0.0 still gets through.
    double last = -1.0;
    bool cancelled = false;
};

int ReportProgress(double complete, const char*, void* argument)
{
    auto* progress = static_cast<Progress*>(argument);
    complete = std::clamp(complete, 0.0, 1.0); // GDAL's chunked warp can overshoot by a rounding
    std::lock_guard lock(progress->mutex);
    // Reports of 0.3, 0.5 and 0.4 reach the caller as 0.3 and 0.5. The callback runs under the
    // lock, which keeps its calls one at a time, and it is not called again once it has cancelled.
    if (progress->report && !progress->cancelled && complete > progress->last) {
        progress->last = complete;
        progress->cancelled = !progress->report(complete);
    }
    // FALSE tells GDAL to stop. Every report after a cancel gets the same answer, whichever thread
    // it comes from.
    return progress->cancelled ? FALSE : TRUE;
}

// The scale of the part of the work between from and to, for GDAL's nested progress.
struct ProgressPart {
    Progress* progress;
    double from, to;
};

int ReportPartProgress(double complete, const char* message, void* argument)
{
    auto* part = static_cast<ProgressPart*>(argument);
    // For a part from 0.8 to 1.0, half done is 0.8 + 0.5 x 0.2 = 0.9 of the whole.
    return ReportProgress(part->from + complete * (part->to - part->from), message, part->progress);
}

// A failure that follows a cancel is the cancel.
void ThrowIfCancelled(Progress& progress)
{
    // Returns quietly when nothing was cancelled, so that the caller can rethrow the failure it
    // caught.
    std::lock_guard lock(progress.mutex);
    if (progress.cancelled) {
        throw Error("warp cancelled");
    }
}

// A driver that only copies gets the warped scratch raster.
void CopyIntoOutput(GDALDriverH driver, GDALDatasetH scratch, const WarpRequest& request, const std::string& path,
                    ProgressPart& part)
{
    CPLStringList copyOptions;
    for (const std::string& option : request.creationOptions) {
        copyOptions.AddString(option.c_str());
    }
    // FALSE asks for a copy that is not strict: the driver may adapt what its format cannot hold
    // exactly.
    Dataset copied(GDALCreateCopy(driver, path.c_str(), scratch, FALSE, copyOptions.List(), ReportPartProgress, &part));
    if (!copied) {
        throw Error(OutputFailureText("cannot write", request.output, path, LastGdalError("the driver refused")));
    }
    // Brings the part to its end should the driver have stopped short; if it did report the end,
    // the repeat is dropped as no rise.
    ReportPartProgress(1.0, nullptr, &part);
    // Some write errors show only when the data is flushed at closing. The handle gives up the
    // dataset first, so it is not closed twice.
    if (!CloseDataset(copied.release())) {
        throw Error(OutputFailureText("cannot write", request.output, path, LastGdalError("the driver failed")));
    }
}

} // namespace

WarpSummary WarpWithGdal(const PiecewiseXForm& forward, const WarpRequest& request)
{
    // Declared first so that it outlives the datasets and the transformer, which may still raise
    // messages as they go.
    GdalSession session;
    const CheckedOptions checked = CheckWarpOptions(request);
    GDALDriverH driver = OutputDriver(request);
    const bool direct = CreatesDirectly(driver);

    CheckRasterInput(request.input, request.rawVrtBands);
    ScopedUntrustedVrt untrustedVrt(request.rawVrtBands); // the warp opens a VRT's sources as it reads
    Dataset source = OpenInput(request.input);
    const BandPlan plan = PlanBands(source.get(), request.input, request, checked);
    PreparedTransformer prepared = PrepareTransformer(forward, checked, &session);
    const Grid grid = ChooseGrid(source.get(), *prepared.transformer, request);
    CheckGridFitsFormat(driver, grid.width, grid.height);
    // The grid was chosen through this transformer, which can only now be told where the output's
    // pixels lie.
    SetDestinationGeoTransform(*prepared.transformer, grid.geoTransform.data());
    const uint64_t rowBytes = static_cast<uint64_t>(grid.width) * static_cast<uint64_t>(plan.bands) *
                              static_cast<uint64_t>(GDALGetDataTypeSizeBytes(plan.type));
    const WarpThreadPlan threadPlan =
        PlanThreads(request, prepared.copyBytes, GDALGetDriverShortName(driver), request.creationOptions, rowBytes);
    const int32_t threads = threadPlan.threads;
    // The grid, the bands and the kind of driver all enter the size, so this check waits for them,
    // yet it still comes before the target is created.
    CheckDiskSpace(request, grid, plan, direct);

    WarpFiles files(request, driver, !checked.crsWkt.empty());
    Progress progress(request.progress);
    {
        // Covers creating, copying and closing the files, and ends with the block, before they are
        // placed.
        ScopedNoSideFiles noSideFiles;
        Dataset target =
            CreateFileTarget(direct ? driver : GDALGetDriverByName("GTiff"), files.TargetPath(), grid, plan,
                             direct ? request.creationOptions : std::vector<std::string>{"BIGTIFF=IF_SAFER"},
                             request.output);
        DescribeTarget(target.get(), source.get(), grid, plan, checked.crsWkt);
        // With a copy to follow, the warp fills the first 80% of the progress and the copy the
        // rest.
        ProgressPart warpPart{&progress, 0.0, direct ? 1.0 : 0.8};
        try {
            RunWarp(source.get(), target.get(), *prepared.transformer, grid, plan, checked, request, threads,
                    {ReportPartProgress, &warpPart}, session, {request.output, files.TargetPath()});
        } catch (const Error&) {
            // Stopping GDAL on a cancel surfaces as an ordinary warp failure, so the cancel is
            // looked for before the original error goes on.
            ThrowIfCancelled(progress);
            throw;
        }
        // GDAL's threaded kernel may stop reporting short of the end (with an alpha band, at 75%).
        ReportPartProgress(1.0, nullptr, &warpPart);
        if (!direct) {
            ProgressPart copyPart{&progress, 0.8, 1.0};
            try {
                // Reads from the scratch dataset while it is still open; it is closed only after
                // the copy.
                CopyIntoOutput(driver, target.get(), request, files.OutputPath(), copyPart);
            } catch (const Error&) {
                ThrowIfCancelled(progress);
                throw;
            }
        }
        // Closed by hand, since a handle that closes it on the way out could not report a failed
        // flush. For a direct driver this is what completes the output.
        if (!CloseDataset(target.release())) {
            throw Error(OutputFailureText("cannot write", request.output, files.TargetPath(),
                                          LastGdalError("the driver failed")));
        }
    }
    // Comes after the block, when the datasets that wrote the file are closed.
    RequireWrittenFile(files.OutputPath(), request, driver);
    WarpSummary summary;
    files.Place(grid, checked.crsWkt, summary);
    // The source is still open here, and its pixel size is what the note is worked out from. An
    // empty note is left out of the summary.
    if (std::string note =
            BeyondSplineMeshNote(forward, GDALGetRasterXSize(source.get()), GDALGetRasterYSize(source.get()));
        !note.empty()) {
        summary.notes.push_back(note);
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
