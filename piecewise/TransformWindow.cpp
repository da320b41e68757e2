// Raster windows: every pixel through the appended affine, then one decision for the whole
// window from the first piece whose source region meets the window's rectangle.
#include <cstdint>
#include <limits>

#include "hostkit/jerr.h"
#include "hostkit/jfga.h"
#include "hostkit/jgda.h"
#include "hostkit/jmos.h"
#include "hostkit/jxfr.h"
#include "Failure.h"
#include "MatrixCopy.h"
#include "Messages.h"
#include "PieceBox.h"
#include "piecewise/PiecewiseXForm.h"
#include "RegionIsSame.h"

namespace piecewise {
namespace {

struct Rectangle {
    double minX;
    double maxX;
    double minY;
    double maxY;
};

// One pass: each pixel's source point and the rectangle of them all. The integer pixel numbers
// enter the affine unchanged (no half-pixel offset), and the sums run in exactly this order so
// that every host sees the same bits.
Rectangle MapPixels(const Jgda_Window& window, const double* a, double* points)
{
    constexpr double kLargest = std::numeric_limits<double>::max();
    Rectangle rect{kLargest, -kLargest, kLargest, -kLargest};
    const int64_t columns = window.columnCount;
    for (int64_t r = 0; r < window.rowCount; ++r) {
        const double row = static_cast<double>(static_cast<int64_t>(window.firstRow) + r);
        const double rowX = row * a[1];
        const double rowY = row * a[4];
        double* out = points + 2 * r * columns;
        for (int64_t c = 0; c < columns; ++c) {
            const double col = static_cast<double>(static_cast<int64_t>(window.firstColumn) + c);
            const double x = (col * a[0] + a[2]) + rowX;
            const double y = (col * a[3] + a[5]) + rowY;
            out[2 * c] = x;
            out[2 * c + 1] = y;
            rect.minX = x > rect.minX ? rect.minX : x;
            rect.maxX = rect.maxX > x ? rect.maxX : x;
            rect.minY = y > rect.minY ? rect.minY : y;
            rect.maxY = rect.maxY > y ? rect.maxY : y;
        }
    }
    return rect;
}

// What one call holds; every pointer is owned by the call until the clean-up.
struct WindowCall {
    Jerr_ErrorReport** err;                // the caller's, or null
    Jerr_ErrorReport* location = nullptr;  // the report location
    Jfga_CoordBlock* block = nullptr;      // the window rectangle
    Jmos_Region* windowRegion = nullptr;   // made from the block
    Jmos_Region* intersection = nullptr;   // at most one at a time
};

// Releases what the call made, in this order. The release of the block is the last host call
// that takes the report location, so it then drops whatever that holds.
void CleanUp(WindowCall& call)
{
    if (call.block != nullptr) {
        jfga_CoordBlockDelete(call.block, &call.location);
        call.block = nullptr;
    }
    if (call.location != nullptr) {
        jerr_DeleteErrorReportEx(&call.location);
    }
    if (call.windowRegion != nullptr) {
        jmos_RegionFree(call.windowRegion);
        call.windowRegion = nullptr;
    }
    if (call.intersection != nullptr) {
        jmos_RegionFree(call.intersection);
        call.intersection = nullptr;
    }
}

// False when the block has no matrix of four points to write into.
bool WriteRectangle(Jfga_CoordBlock* block, const Rectangle& rect)
{
    if (block->matrices == nullptr || block->matrices[0] == nullptr || block->matrices[0]->pointCount < 4) {
        return false;
    }
    Jgda_BaseData* m = block->matrices[0];
    const double corners[4][2] = {
        {rect.minX, rect.maxY}, {rect.minX, rect.minY}, {rect.maxX, rect.minY}, {rect.maxX, rect.maxY}};
    for (int k = 0; k < 4; ++k) {
        *detail::AtX(m, k) = corners[k][0];
        *detail::AtY(m, k) = corners[k][1];
    }
    return true;
}

// Every point of the buffer through one transform, in one call. False when a step failed and
// its report is made; the buffer then still holds the affine-mapped points.
bool MapWholeWindow(WindowCall& call, const jxfr_XForm* xform, int32_t pixels, double* points)
{
    Jgda_BaseData* matrix = jgda_BaseDataCreate(2, pixels, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, &call.location);
    bool ok = false;
    if (call.location != nullptr || matrix == nullptr) {
        Fail(call.err, &call.location, names::kTransformWindow, messages::kNoMemory);
    } else {
        CopyIntoMatrix(matrix, pixels, points, nullptr);
        const int32_t result = jxfr_Transform(xform, matrix, matrix, &call.location);
        if (call.location != nullptr || result != 0) {
            Fail(call.err, &call.location, names::kTransformWindow, messages::kTransformFailed);
        } else {
            CopyFromMatrix(matrix, pixels, points, nullptr);
            ok = true;
        }
    }
    // Released on every path; what the release reports is not examined.
    Jerr_ErrorReport* left = nullptr;
    jgda_BaseDataDelete(matrix, &left);
    if (left != nullptr) {
        jerr_DeleteErrorReportEx(&left);
    }
    return ok;
}

} // namespace
} // namespace piecewise

void PiecewiseXForm::TransformWindow(Jgda_Window* window, double* points, Jerr_ErrorReport** err)
{
    using namespace piecewise;
    WindowCall call{err};
    if (err != nullptr) {
        *err = nullptr;
    }
    if (window == nullptr || points == nullptr || window->columnCount < 1 || window->rowCount < 1) {
        return;
    }
    const int64_t pixelCount = static_cast<int64_t>(window->columnCount) * window->rowCount;
    if (pixelCount > std::numeric_limits<int32_t>::max()) {
        // The pixel count sizes one matrix and one batch, both counted in 32 bits.
        Fail(call.err, &call.location, names::kTransformWindow, messages::kWindowTooLarge);
        CleanUp(call);
        return;
    }
    const int32_t pixels = static_cast<int32_t>(pixelCount);
    const Rectangle rect = MapPixels(*window, affine, points);

    call.block = jfga_BaseCoordBlockCreate(2, 4, 1, JGDA_TYPE_DOUBLE, &call.location);
    if (call.location != nullptr || call.block == nullptr || !WriteRectangle(call.block, rect)) {
        Fail(call.err, &call.location, names::kTransformWindow, messages::kCoordBlockCreateFailed);
        CleanUp(call);
        return;
    }
    call.windowRegion = jmos_SingleCoordBlockToRegion(call.block, 0, &call.location);
    if (call.location != nullptr || call.windowRegion == nullptr) {
        Fail(call.err, &call.location, names::kTransformWindow, messages::kSingleCoordBlockToRegionFailed);
        CleanUp(call);
        return;
    }

    // The first piece whose source region meets the rectangle decides for the whole window.
    int32_t wholeBy = count >= 1 ? 0 : -1;
    bool perPoint = false;
    for (int32_t i = 1; i < count && sourceRegions != nullptr; ++i) {
        // Most pieces of a long walk lie far from the window and are rejected by their vertices
        // alone: the walk runs at the pace of memory.
        FetchRegionAhead(sourceRegions, i, count);
        if (sourceRegions[i] == nullptr) {
            continue;
        }
        call.intersection = jmos_PolyIntersect(call.windowRegion, sourceRegions[i], 0.0, &call.location);
        // A failed intersection counts as not meeting.
        if (call.location != nullptr) {
            jerr_DeleteErrorReportEx(&call.location);
        }
        if (call.intersection == nullptr) {
            continue;
        }
        if (RegionIsSame(call.windowRegion, call.intersection, &call.location) == 1) {
            wholeBy = i;
        } else {
            jmos_RegionFree(call.intersection);
            call.intersection = nullptr;
            perPoint = true;
        }
        break;
    }

    if (perPoint) {
        Transform(pixels, points, points, &call.location);
        if (call.location != nullptr) {
            Fail(call.err, &call.location, names::kTransformWindow, messages::kPerPointTransformFailed);
        }
    } else if (wholeBy >= 0) {
        MapWholeWindow(call, xforms[wholeBy], pixels, points);
    }
    CleanUp(call);
}
