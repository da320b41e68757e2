// Building transforms, regions and models for tests, through the real host.
//
// Every maker reports a host failure with ADD_FAILURE and returns null (or an empty model), so
// a test that goes on sees the problem in its own checks as well.
#ifndef PWTEST_MODELS_H
#define PWTEST_MODELS_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/jmos.h"
#include "hostkit/jxfr.h"
#include "piecewise/PiecewiseXForm.h"

namespace pwtest {

struct XFormDeleter {
    void operator()(jxfr_XForm* xform) const;
};
struct RegionDeleter {
    void operator()(Jmos_Region* region) const { jmos_RegionFree(region); }
};
using XFormPtr = std::unique_ptr<jxfr_XForm, XFormDeleter>;
using RegionPtr = std::unique_ptr<Jmos_Region, RegionDeleter>;

// X = c0 x + c1 y + c2, Y = c3 x + c4 y + c5.
using Affine = std::array<double, 6>;
inline constexpr Affine kIdentity{1.0, 0.0, 0.0, 0.0, 1.0, 0.0};

// A one-step affine transform.
XFormPtr MakeAffine(const Affine& coefficients);
// A region with one outline through the points xy[0], xy[1], xy[2], xy[3], ... (x, y pairs).
RegionPtr MakeRegion(const std::vector<double>& xy);
// The outline (x0, y0), (x1, y0), (x1, y1), (x0, y1).
RegionPtr MakeRectangle(double x0, double y0, double x1, double y1);
// The four corners of a rectangle as MakeRegion takes them.
std::vector<double> Rectangle(double x0, double y0, double x1, double y1);

// One piece: an affine transform and, when the vectors are not empty, its source and
// destination outlines (x, y pairs). A destination without a source is handed in all the same.
struct PieceSpec {
    Affine coefficients = kIdentity;
    std::vector<double> source;
    std::vector<double> destination;
};

// Sample pieces the class tests share: a scale, a shear and a turn, an appended affine of a
// raster's pixel grid, and a model of three pieces of them, piece 0 without regions as a default
// piece usually is.
inline const Affine kScale{2.0, 0.0, 1.0, 0.0, 2.0, -1.0};
inline const Affine kShear{1.0, 0.5, 3.0, -0.25, 1.0, 4.0};
inline const Affine kTurn{0.0, -1.0, 10.0, 1.0, 0.0, -10.0};
inline const Affine kWindowAffine{0.5, 0.0, 100.0, 0.0, -0.5, 200.0};
inline const std::vector<PieceSpec> kThreePieces{
    {kScale, {}, {}},
    {kShear, Rectangle(0, 0, 10, 10), Rectangle(3, 4, 18, 21.5)},
    {kTurn, Rectangle(10, 0, 20, 10), Rectangle(10, 0, 20, 10)},
};

// The host objects of a list of pieces, owned here, and the three arrays the constructor takes,
// which borrow them (null where a piece has no region).
struct PieceSet {
    std::vector<XFormPtr> xformObjects;
    std::vector<RegionPtr> sourceObjects;
    std::vector<RegionPtr> destinationObjects;
    std::vector<jxfr_XForm*> xforms;
    std::vector<Jmos_Region*> sources;
    std::vector<Jmos_Region*> destinations;

    int32_t Count() const { return static_cast<int32_t>(xforms.size()); }
    jxfr_XForm** XForms() { return xforms.data(); }
    Jmos_Region** Sources() { return sources.data(); }
    Jmos_Region** Destinations() { return destinations.data(); }
};

PieceSet MakePieces(const std::vector<PieceSpec>& pieces);
// A model made by the constructor from count and arrays; the pieces' host objects are released
// again once the model holds its copies.
PiecewiseXForm MakeModel(const std::vector<PieceSpec>& pieces);
std::unique_ptr<PiecewiseXForm> NewModel(const std::vector<PieceSpec>& pieces);

// The image of one point under a host transform; NaN on failure (with ADD_FAILURE).
std::array<double, 2> MapPoint(const jxfr_XForm* xform, double x, double y);
// The coefficients of a transform's first affine step; NaNs when it has none.
Affine AffineOf(const jxfr_XForm* xform);
// The vertex array of a region as x, y pairs; empty for null.
std::vector<double> VerticesOf(const Jmos_Region* region);
// The model's appended affine.
Affine AppendedAffineOf(const PiecewiseXForm& model);

// Success when the model holds exactly these pieces: the same count, each transform an affine
// with the piece's coefficients, each source and destination region with the piece's outline
// (both null where the piece has no source outline, whatever its destination says).
::testing::AssertionResult HoldsPieces(const PiecewiseXForm& model, const std::vector<PieceSpec>& pieces);
// Success when the model is empty: count 0 and three null arrays.
::testing::AssertionResult IsEmptyModel(const PiecewiseXForm& model);

} // namespace pwtest

#endif
