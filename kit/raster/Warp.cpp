/*
 * Lays an output grid over the mapped image outline and fills it by looking up each output pixel's
 * position in the input. The output is cut into tiles, which the calling thread and any extra ones
 * draw from a shared counter, each with its own model copy because a tile's affine is set inside
 * the model. Memory is budgeted before the output is allocated. The first failure is recorded,
 * stops further tiles from being started, and is thrown once every thread has been joined.
 */
#include "raster/Warp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/HostReport.h"
#include "model/Orientation.h"
#include "piecewise/kit/Error.h"
#include "raster/Memory.h"

namespace piecewise::kit {

OutputGrid GridForImage(const PiecewiseXForm& forward, int32_t width, int32_t height, std::optional<Size> size)
{
    if (width < 1 || height < 1) {
        throw Error("the image has no pixels");
    }
    // The outline at one point per pixel edge (at most 4096 per side) catches the bends of the pieces.
    int32_t stepsX = std::min(width, 4096), stepsY = std::min(height, 4096);
    std::vector<double> outline;
    // Each step adds two points, so four doubles; the two loops take stepsX + 1 and stepsY + 1
    // steps.
    outline.reserve(4 * static_cast<size_t>(stepsX + stepsY + 2));
    for (int32_t i = 0; i <= stepsX; ++i) {
        double x = static_cast<double>(width) * i / stepsX;
        outline.insert(outline.end(), {x, 0.0, x, static_cast<double>(height)});
    }
    for (int32_t j = 0; j <= stepsY; ++j) {
        double y = static_cast<double>(height) * j / stepsY;
        outline.insert(outline.end(), {0.0, y, static_cast<double>(width), y});
    }
    Jerr_ErrorReport* report = nullptr;
    // The points are mapped in place: from here on the outline holds output coordinates, x and y
    // alternating.
    forward.Transform(static_cast<int32_t>(outline.size() / 2), outline.data(), nullptr, &report);
    ThrowIfReport(report, "cannot map the image outline");
    // The inverted start values make w and h negative infinity when no point is finite, which the
    // area check below rejects.
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (size_t k = 0; k + 1 < outline.size(); k += 2) {
        if (std::isfinite(outline[k]) && std::isfinite(outline[k + 1])) {
            minX = std::min(minX, outline[k]);
            maxX = std::max(maxX, outline[k]);
            minY = std::min(minY, outline[k + 1]);
            maxY = std::max(maxY, outline[k + 1]);
        }
    }
    double w = maxX - minX, h = maxY - minY;
    // Written as negated comparisons so that NaN is refused as well as zero or negative extents.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w * h)) {
        throw Error("the model maps the image outline to no area; nothing to warp");
    }
    OutputGrid grid;
    double sx, sy;
    if (size) {
        grid.width = size->columns;
        grid.height = size->rows;
        sx = w / grid.width;
        sy = h / grid.height;
    } else {
        // The side of a square pixel that would give the box as many pixels as the image has. A
        // 100 x 100 image mapped to a 500 x 200 box gives s = sqrt(10) = 3.162, hence 159 columns
        // and 64 rows after rounding up.
        double s = std::sqrt(w * h / (static_cast<double>(width) * height));
        grid.width = static_cast<int32_t>(std::clamp(std::ceil(w / s), 1.0, 65535.0));
        grid.height = static_cast<int32_t>(std::clamp(std::ceil(h / s), 1.0, 65535.0));
        // Dividing again makes the whole columns and rows span the box exactly, so pixels may be
        // slightly off square: 500 / 159 = 3.145 by 200 / 64 = 3.125 in the example above.
        sx = w / grid.width;
        sy = h / grid.height;
    }
    // The affine addresses pixel centres, hence the half-pixel shift from the box's corner. When
    // the pieces turn over, row 0 lies at the largest y and rows step downwards; otherwise it lies
    // at the smallest.
    if (PiecesTurnOver(forward)) {
        grid.affine = {sx, 0.0, minX + sx / 2, 0.0, -sy, maxY - sy / 2};
    } else {
        grid.affine = {sx, 0.0, minX + sx / 2, 0.0, sy, minY + sy / 2};
    }
    return grid;
}

namespace {

template <typename T>
struct Samples {
    const T* in;
    T* out;
    int32_t inWidth, inHeight, inChannels, outWidth, outChannels;
    // The largest sample value of the depth: the ceiling when rounding, and the value of an opaque
    // added alpha.
    double maxValue;
};

// Bilinear resampling of one tile whose pixels' input positions are in `points`.
template <typename T>
void ResampleTile(const Samples<T>& s, const double* points, int32_t tileX, int32_t tileY, int32_t cols, int32_t rows,
                  bool addAlpha)
{
    const double w = s.inWidth, h = s.inHeight;
    const int32_t lastCol = s.inWidth - 1, lastRow = s.inHeight - 1;
    for (int32_t r = 0; r < rows; ++r) {
        T* outRow = s.out + (static_cast<size_t>(tileY + r) * s.outWidth + tileX) * s.outChannels;
        for (int32_t c = 0; c < cols; ++c) {
            double x = points[2 * (static_cast<size_t>(r) * cols + c)];
            double y = points[2 * (static_cast<size_t>(r) * cols + c) + 1];
            if (!(x >= 0.0 && x <= w && y >= 0.0 && y <= h)) {
                continue; // outside (or NaN): the zeroed output stays
            }
            // Pixel centres sit at half-integers; clamp into the band of edge pixels.
            double u = std::clamp(x - 0.5, 0.0, static_cast<double>(lastCol));
            double v = std::clamp(y - 0.5, 0.0, static_cast<double>(lastRow));
            // The left column stops one short of the last so that i1 is a real neighbour. With 4
            // columns and x = 3.8, u is clamped to 3, i0 = 2, i1 = 3 and fu = 1, which takes the
            // last column whole. A one-pixel-wide image gives i0 = i1 = 0.
            int32_t i0 = std::min(static_cast<int32_t>(u), std::max(lastCol - 1, 0));
            int32_t j0 = std::min(static_cast<int32_t>(v), std::max(lastRow - 1, 0));
            int32_t i1 = std::min(i0 + 1, lastCol), j1 = std::min(j0 + 1, lastRow);
            double fu = u - i0, fv = v - j0;
            const T* p00 = s.in + (static_cast<size_t>(j0) * s.inWidth + i0) * s.inChannels;
            const T* p10 = s.in + (static_cast<size_t>(j0) * s.inWidth + i1) * s.inChannels;
            const T* p01 = s.in + (static_cast<size_t>(j1) * s.inWidth + i0) * s.inChannels;
            const T* p11 = s.in + (static_cast<size_t>(j1) * s.inWidth + i1) * s.inChannels;
            T* o = outRow + static_cast<size_t>(c) * s.outChannels;
            for (int32_t k = 0; k < s.inChannels; ++k) {
                double top = p00[k] + fu * (p10[k] - p00[k]);
                double bottom = p01[k] + fu * (p11[k] - p01[k]);
                double value = top + fv * (bottom - top);
                // Adding 0.5 before the truncating cast rounds to nearest. The minimum keeps a
                // full-scale value in range; no lower bound is needed, as the weights lie in 0 to
                // 1 and the samples are unsigned.
                o[k] = static_cast<T>(std::min(value + 0.5, s.maxValue));
            }
            if (addAlpha) {
                o[s.inChannels] = static_cast<T>(s.maxValue);
            }
        }
    }
}

// As many threads as asked (or as there are cores) when the memory takes them: each holds a
// model copy and a tile of points beside the one output image.
int32_t PlanThreads(const WarpOptions& options, uint64_t outputBytes, uint64_t copyBytes, uint64_t tileBytes,
                    int64_t tiles, const OutputGrid& grid)
{
    // hardware_concurrency may return 0 when the count is unknown; that becomes one thread.
    int64_t wanted = options.threads > 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    wanted = std::clamp<int64_t>(wanted, 1, std::max<int64_t>(tiles, 1));
    const uint64_t available = AvailableMemory();
    // The first thread's model copy already exists when the available memory is read, so only the
    // other threads are charged for one. With a 100 MB output, 3 MB tiles and 5 MB copies, four
    // threads need 100 + 3 + 3 * 8 = 127 MB.
    auto needed = [&](int64_t threads) {
        return outputBytes + tileBytes + static_cast<uint64_t>(threads - 1) * (copyBytes + tileBytes);
    };
    auto explain = [&](int64_t threads) {
        return "warp needs " + Megabytes(needed(threads)) + " of memory (the " + std::to_string(grid.width) + "x" +
               std::to_string(grid.height) + " output " + Megabytes(outputBytes) + " and " + std::to_string(threads) +
               (threads == 1 ? " thread" : " threads") + " at " + Megabytes(copyBytes + tileBytes) +
               " each for a model copy and a tile); " + Megabytes(available) + " available";
    };
    if (needed(1) > available) {
        throw Error(explain(1));
    }
    if (options.threads <= 0) {
        // Not asked for: no more than the address-space limit takes with what every thread reserves.
        const uint64_t addressSpace = AddressSpaceLeft();
        const uint64_t perThread = copyBytes + tileBytes + ThreadAddressSpace();
        // The comparison guards the unsigned subtraction from wrapping; with no room beyond one
        // thread's needs, one thread remains.
        int64_t room = addressSpace > needed(1) ? 1 + static_cast<int64_t>((addressSpace - needed(1)) / perThread) : 1;
        wanted = std::min(wanted, room);
    }
    if (needed(wanted) <= available) {
        return static_cast<int32_t>(wanted);
    }
    // An explicit thread count is refused, not quietly lowered; only the automatic choice shrinks
    // to fit.
    if (options.threads > 0) {
        throw Error("--threads " + std::to_string(options.threads) + ": " + explain(wanted) +
                    "; fewer threads need less");
    }
    // needed(1) is known to fit by now, so the subtraction cannot wrap. With 120 MB available, 103
    // MB for one thread and 8 MB for each further one, 1 + 17 / 8 gives 3 threads.
    int64_t fits = 1 + static_cast<int64_t>((available - needed(1)) / (copyBytes + tileBytes));
    return static_cast<int32_t>(std::min(fits, wanted));
}

} // namespace

Raster WarpRaster(const Raster& input, const PiecewiseXForm& inverse, const OutputGrid& grid,
                  const WarpOptions& options)
{
    if (grid.width < 1 || grid.height < 1) {
        throw Error("the output grid has no pixels");
    }
    bool addAlpha = options.addAlpha && !input.HasAlpha();
    Raster output;
    output.width = grid.width;
    output.height = grid.height;
    output.channels = input.channels + (addAlpha ? 1 : 0);
    output.bitDepth = input.bitDepth;

    const int32_t tile = std::max(options.tileSize, 1);
    // Rounded up so that a partial tile covers the remainder: 600 columns in tiles of 256 make 3.
    const int64_t tilesX = (int64_t{grid.width} + tile - 1) / tile, tilesY = (int64_t{grid.height} + tile - 1) / tile;
    const int64_t total = tilesX * tilesY;
    // A tile's points, and twice as much again for the host's matrices while it is mapped.
    const uint64_t tileBytes = 3 * 2 * sizeof(double) * static_cast<uint64_t>(tile) * static_cast<uint64_t>(tile);

    // The calling thread's copy, made first so that its size is known before more are made.
    uint64_t heapBefore = HeapInUse();
    std::unique_ptr<PiecewiseXForm> firstCopy(inverse.Clone());
    if (!firstCopy || firstCopy->PieceCount() != inverse.PieceCount()) {
        throw Error("cannot copy the model for a thread: out of memory");
    }
    uint64_t heapAfter = HeapInUse();
    // The copy's size is the heap growth measured around Clone, with a floor of 256 bytes a piece.
    // Other threads may free memory meanwhile, so a shrinking heap counts as zero growth and the
    // floor applies.
    uint64_t copyBytes = std::max<uint64_t>(heapAfter > heapBefore ? heapAfter - heapBefore : 0,
                                            uint64_t{256} * static_cast<uint64_t>(inverse.PieceCount()));
    uint64_t outputBytes = static_cast<uint64_t>(grid.width) * static_cast<uint64_t>(grid.height) *
                           static_cast<uint64_t>(output.channels) * static_cast<uint64_t>(output.bitDepth / 8);
    const int32_t threads = PlanThreads(options, outputBytes, copyBytes, tileBytes, total, grid);
    // Allocated only after PlanThreads has accepted the size. The samples must start at zero,
    // since ResampleTile leaves pixels outside the input untouched.
    output.Allocate();

    // Each increment hands one tile index to one thread. Tiles do not overlap, so their samples
    // are written without a lock.
    std::atomic<int64_t> next{0};
    std::atomic<bool> failed{false};
    int64_t done = 0;
    std::mutex mutex; // guards done, firstError and the progress callback
    std::string firstError;
    auto fail = [&](const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex);
        if (firstError.empty()) {
            firstError = message;
        }
        failed = true;
    };

    auto work = [&](PiecewiseXForm& model, std::vector<double>& points) {
        for (int64_t t = next++; t < total && !failed; t = next++) {
            // Tiles are numbered row by row: with 3 tiles across, t = 4 starts at column 256, row
            // 256.
            int32_t tx = static_cast<int32_t>(t % tilesX * tile), ty = static_cast<int32_t>(t / tilesX * tile);
            int32_t cols = std::min(tile, grid.width - tx), rows = std::min(tile, grid.height - ty);
            const std::array<double, 6>& a = grid.affine;
            // The grid's affine moved to the tile's corner, so the window can count from 0: with
            // a[0] = 2, a[1] = 0 and a[2] = 101, a tile at column 256 gets the offset 613.
            const double tileAffine[6] = {a[0], a[1], a[2] + a[0] * tx + a[1] * ty,
                                          a[3], a[4], a[5] + a[3] * tx + a[4] * ty};
            model.SetupAppendedAffine(tileAffine);
            Jgda_Window window{cols, rows, 0, 0};
            Jerr_ErrorReport* report = nullptr;
            // Points are packed by cols, not by the full tile width, and ResampleTile must index
            // them the same way in the narrower edge tiles.
            model.TransformWindow(&window, points.data(), &report);
            if (report != nullptr) {
                std::string text = ReportText(report);
                jerr_DeleteErrorReportEx(&report);
                fail("cannot map output tile at column " + std::to_string(tx) + ", row " + std::to_string(ty) + ": " +
                     text);
                return;
            }
            if (input.bitDepth == 16) {
                Samples<uint16_t> s{
                    input.samples16.data(), output.samples16.data(), input.width, input.height, input.channels,
                    output.width,           output.channels,         65535.0};
                ResampleTile(s, points.data(), tx, ty, cols, rows, addAlpha);
            } else {
                Samples<uint8_t> s{input.samples8.data(), output.samples8.data(), input.width,     input.height,
                                   input.channels,        output.width,           output.channels, 255.0};
                ResampleTile(s, points.data(), tx, ty, cols, rows, addAlpha);
            }
            // Held through the callback, so a slow one delays other threads finishing a tile. If
            // it throws, unwinding releases the lock before fail takes the same mutex.
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            if (options.progress) {
                options.progress(done, total);
            }
        }
    };
    // Nothing a worker meets may leave it as an exception: that would end the process. An extra
    // thread that cannot get its model copy or points has taken no tile yet and leaves the work
    // to the others; the calling thread always works.
    auto guarded = [&](PiecewiseXForm* given) {
        const bool extra = given == nullptr;
        try {
            std::unique_ptr<PiecewiseXForm> own;
            std::vector<double> points;
            // This inner try separates a failed setup from a failure during the work: an extra
            // thread just returns, while the calling thread rethrows to the outer handlers, which
            // record the error.
            try {
                if (extra) {
                    own.reset(inverse.Clone());
                    if (!own || own->PieceCount() != inverse.PieceCount()) {
                        return;
                    }
                    given = own.get();
                }
                points.resize(2 * static_cast<size_t>(tile) * tile);
            } catch (const std::bad_alloc&) {
                if (extra) {
                    return;
                }
                throw;
            }
            work(*given, points);
        } catch (const std::bad_alloc&) {
            fail("out of memory in a warp thread");
        } catch (const std::exception& e) {
            fail(e.what());
        } catch (...) {
            fail("a warp thread failed");
        }
    };

    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is the first worker.
    for (int32_t i = 1; i < threads; ++i) {
        try {
            pool.emplace_back(guarded, nullptr);
        } catch (const std::system_error&) {
            break; // the system gives no more threads: those started do the work
        }
    }
    guarded(firstCopy.get());
    // The workers use this function's locals by reference, so all must end before it returns or
    // throws. After the joins, firstError can be read without the lock.
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (failed) {
        throw Error(firstError);
    }
    return output;
}

} // namespace piecewise::kit
