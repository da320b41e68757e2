/*
 * Builds a piecewise model from control points and their triangles: piece 0 for points that no
 * region holds, an affine for each usable triangle, then further pieces for the outside. One
 * BuildTriangleModel makes piece 0 with its residuals and passes both to the other, which
 * assembles the model around a piece 0 it is given. Transforms, source regions and destination
 * regions are appended together, so an index means the same piece in all three lists. Failures are
 * thrown as Error, and handles free what was made up to then.
 */
#include "fit/ModelBuilder.h"

#include <cmath>
#include <string>

#include "fit/HelmertFit.h"
#include "fit/OutsideSkirt.h"
#include "fit/PolynomialFit.h"
#include "fit/ProjectiveFit.h"
#include "fit/TriangleAffine.h"
#include "host/HostHandles.h"
#include "host/HostReport.h"
#include "piecewise/kit/Error.h"
#include "text/CountText.h"

namespace piecewise::kit {

namespace {

// Kinds without an order of their own fall to 1 as well, so callers have to sort out None,
// Identity, Helmert and Projective before they fit a polynomial of this order.
int OrderOf(DefaultKind kind)
{
    switch (kind) {
    case DefaultKind::Poly2:
        return 2;
    case DefaultKind::Poly3:
        return 3;
    default:
        return 1;
    }
}

// Each point gives two equations: the 4 unknowns of a similarity need two points, the 8 of a
// homography four. A polynomial has one coefficient per term and axis, so it needs a point per
// term, three for Affine.
int PointsNeeded(DefaultKind kind)
{
    switch (kind) {
    case DefaultKind::Helmert:
        return 2;
    case DefaultKind::Projective:
        return 4;
    default:
        return PolynomialTermCount(OrderOf(kind));
    }
}

// Words a fit that has already failed, telling too few points from badly placed ones. Five points
// for Poly2 fall short of its 6 terms; six points on one conic are enough in number, so their
// placement is named.
std::string FitFailure(DefaultKind kind, size_t pointCount)
{
    int terms = PointsNeeded(kind);
    if (pointCount < static_cast<size_t>(terms)) {
        return std::string(kind == DefaultKind::Affine ? "an " : "a ") + DefaultKindName(kind) + " default piece needs at least " + std::to_string(terms) +
               " points, got " + std::to_string(pointCount);
    }
    if (kind == DefaultKind::Projective) {
        return "the points do not determine a projective default piece (three of four on one line, or all on a "
               "conic through which no one homography passes)";
    }
    return std::string("the points do not determine a ") + DefaultKindName(kind) +
           " default piece (they lie on one line or curve)";
}

// Expects one mapped point per pair, in the same order. Errors count as distances, not per axis: 3
// in x and 4 in y make 5. Two points with distances 3 and 4 give an rms of sqrt(25 / 2), about
// 3.54.
Residuals Measure(const std::vector<PointPair>& pairs, const std::vector<Point>& mapped)
{
    Residuals r;
    double sum = 0.0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        double d = std::hypot(mapped[i].x - pairs[i].target.x, mapped[i].y - pairs[i].target.y);
        sum += d * d;
        // The first pair is taken even at distance 0, so worstIndex points at a pair whenever
        // there is one. On a tie the earlier pair stays.
        if (r.worstIndex < 0 || d > r.worst) {
            r.worst = d;
            r.worstIndex = static_cast<int32_t>(i);
        }
    }
    if (!pairs.empty()) {
        r.rms = std::sqrt(sum / static_cast<double>(pairs.size()));
    }
    return r;
}

} // namespace

// The caller owns the returned transform, which is not null: a failure throws, and residuals then
// keeps its old value.
jxfr_XForm* FitDefaultXForm(const std::vector<PointPair>& pairs, DefaultKind kind, Residuals& residuals)
{
    std::vector<Point> sources, targets;
    sources.reserve(pairs.size());
    targets.reserve(pairs.size());
    for (const PointPair& p : pairs) {
        sources.push_back(p.source);
        targets.push_back(p.target);
    }
    Jerr_ErrorReport* report = nullptr;
    jxfr_XForm* xform = nullptr;
    std::vector<Point> mapped(pairs.size());
    if (kind == DefaultKind::None) {
        xform = CreateNoValueXForm(&report);
    } else if (kind == DefaultKind::Identity) {
        const double identity[6] = {1, 0, 0, 0, 1, 0};
        xform = jxfr_AffineCreate(identity, &report);
        // Nothing is fitted here, so the residuals become the plain distances from source to
        // target.
        mapped = sources;
    } else if (kind == DefaultKind::Helmert) {
        std::optional<std::array<double, 6>> c = FitHelmert(sources, targets);
        if (!c) {
            throw Error("the points do not determine a helmert default piece (their sources coincide)");
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            const Point& s = sources[i];
            mapped[i] = {(*c)[0] * s.x + (*c)[1] * s.y + (*c)[2], (*c)[3] * s.x + (*c)[4] * s.y + (*c)[5]};
        }
        xform = jxfr_AffineCreate(c->data(), &report);
    } else if (kind == DefaultKind::Projective) {
        std::optional<std::array<double, 9>> h = FitProjective(sources, targets);
        if (!h) {
            throw Error(FitFailure(kind, pairs.size()));
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            mapped[i] = ApplyProjective(*h, sources[i]);
        }
        xform = jxfr_ProjectiveCreate(h->data(), &report);
    } else {
        std::optional<Polynomial> forward = FitPolynomial(OrderOf(kind), sources, targets);
        if (!forward) {
            throw Error(FitFailure(kind, pairs.size()));
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            mapped[i] = EvaluatePolynomial(*forward, sources[i]);
        }
        if (kind == DefaultKind::Affine) {
            // The polynomial has its constant first, the affine last: X terms 5, 2, 0 turn into 2,
            // 0, 5.
            const double c[6] = {forward->x[1], forward->x[2], forward->x[0],
                                 forward->y[1], forward->y[2], forward->y[0]};
            xform = jxfr_AffineCreate(c, &report);
        } else {
            // The inverse of a polynomial is in general no polynomial, so a second one is fitted
            // from targets to sources and undoes the first only approximately. It can fail where
            // the forward fit succeeded, for example when the targets lie on one line.
            std::optional<Polynomial> inverse = FitPolynomial(OrderOf(kind), targets, sources);
            if (!inverse) {
                throw Error(FitFailure(kind, pairs.size()) + " in the inverse direction");
            }
            xform = jxfr_PolynomialCreate(forward->order, forward->x.data(), forward->y.data(), inverse->x.data(),
                                          inverse->y.data(), &report);
        }
    }
    // ThrowIfReport throws on a report, and the raw pointer would then leak, so a transform that
    // came with one is freed first.
    if (report != nullptr && xform != nullptr) {
        XFormFree()(xform);
        xform = nullptr;
    }
    ThrowIfReport(report, "cannot make the default piece");
    if (xform == nullptr) {
        throw Error("cannot make the default piece: out of memory");
    }
    // None has no images to compare and left mapped unfilled, so its residuals stay at their
    // defaults.
    residuals = kind == DefaultKind::None ? Residuals{} : Measure(pairs, mapped);
    return xform;
}

BuiltModel BuildTriangleModel(const std::vector<PointPair>& pairs, const std::vector<Triangle>& triangles,
                              DefaultKind kind, const OutsideOptions& outside)
{
    // Stay at their defaults for NearestSide, where nothing is fitted and kind is not looked at.
    // OutsideKind::None replaces kind by DefaultKind::None.
    Residuals residuals;
    XFormHandle defaultPiece;
    if (outside.kind == OutsideKind::NearestSide) {
        // Every point outside goes through a triangle: piece 0 only marks the rule.
        Jerr_ErrorReport* report = nullptr;
        defaultPiece.reset(CreateNearestSideXForm(&report));
        ThrowIfReport(report, "cannot make the default piece");
    } else {
        defaultPiece.reset(
            FitDefaultXForm(pairs, outside.kind == OutsideKind::None ? DefaultKind::None : kind, residuals));
    }
    return BuildTriangleModel(pairs, triangles, std::move(defaultPiece), residuals, outside);
}

// Takes ownership of a ready piece 0 and its residuals as given. The triangles' corners index
// pairs. Afterwards built.pieces[p] and built.affines[p] belong to piece p + 1 of the model.
BuiltModel BuildTriangleModel(const std::vector<PointPair>& pairs, const std::vector<Triangle>& triangles,
                              XFormHandle defaultPiece, const Residuals& residuals, const OutsideOptions& outside)
{
    BuiltModel built;
    built.defaultResiduals = residuals;
    built.outside = outside.kind;
    std::vector<XFormHandle> xforms;
    std::vector<RegionHandle> sources, destinations;
    xforms.reserve(triangles.size() + 1);
    sources.reserve(triangles.size() + 1);
    destinations.reserve(triangles.size() + 1);

    if (!defaultPiece) {
        throw Error("cannot make the default piece: out of memory");
    }
    xforms.push_back(std::move(defaultPiece));
    // Piece 0 has no region; the null entries keep the three lists in step.
    sources.emplace_back(nullptr);
    destinations.emplace_back(nullptr);
    std::vector<std::array<double, 6>> affines;

    // Orientation that most triangles keep (a map with y up turns every image triangle over).
    int64_t keep = 0, turn = 0;
    // Filled by position in built.pieces, not by t, so entries at the end stay unused when
    // triangles are left out.
    std::vector<double> orientation(triangles.size(), 0.0);
    built.pieces.reserve(triangles.size());
    for (size_t t = 0; t < triangles.size(); ++t) {
        const PointPair& a = pairs[triangles[t][0]];
        const PointPair& b = pairs[triangles[t][1]];
        const PointPair& c = pairs[triangles[t][2]];
        std::optional<std::array<double, 6>> affine = TriangleAffine(a, b, c);
        // Without an affine there is no piece, and later triangles move up: if the second of three
        // is left out, the third becomes piece 2.
        if (!affine) {
            built.degenerate.push_back(triangles[t]);
            continue;
        }
        // A triangle whose image has no area keeps its singular affine, as the file or the points
        // say; only an inverse has to leave it out.
        if ((*affine)[0] * (*affine)[4] - (*affine)[1] * (*affine)[3] == 0.0 ||
            TwiceSignedArea(a.target, b.target, c.target) == 0.0) {
            // Either test is enough, since rounding can bring one to zero and not the other. The
            // triangle is listed here and still becomes a piece below.
            built.flat.push_back(triangles[t]);
        }
        // Positive when the image runs the same way round as the source, negative when it is
        // turned over. Corners (0,0), (1,0), (0,1) with images (0,0), (1,0), (0,-1) give -1.
        // Listing the corners the other way round flips both factors, so the sign stays.
        double sign = TwiceSignedArea(a.source, b.source, c.source) * TwiceSignedArea(a.target, b.target, c.target);
        orientation[built.pieces.size()] = sign;
        if (sign > 0) {
            ++keep;
        } else if (sign < 0) {
            ++turn;
        }

        Jerr_ErrorReport* report = nullptr;
        const double sourceXY[6] = {a.source.x, a.source.y, b.source.x, b.source.y, c.source.x, c.source.y};
        const double targetXY[6] = {a.target.x, a.target.y, b.target.x, b.target.y, c.target.x, c.target.y};
        // The three calls share one report. Once it is set, the remaining regions are not
        // attempted and null takes their place, so the first failure is the one thrown.
        xforms.emplace_back(jxfr_AffineCreate(affine->data(), &report));
        sources.emplace_back(report == nullptr ? jmos_RegionFromVertices(3, sourceXY, &report) : nullptr);
        destinations.emplace_back(report == nullptr ? jmos_RegionFromVertices(3, targetXY, &report) : nullptr);
        ThrowIfReport(report, "cannot make piece " + std::to_string(xforms.size() - 1));
        if (!xforms.back() || !sources.back() || !destinations.back()) {
            throw Error("cannot make piece " + std::to_string(xforms.size() - 1) + ": out of memory");
        }
        built.pieces.push_back(triangles[t]);
        affines.push_back(*affine);
    }
    // Needs the counts of all triangles, and the skirt needs the answer. A tie counts as not
    // turned.
    bool mostlyTurned = turn > keep;
    std::vector<ExtraPiece> outsidePieces = OutsidePieces(pairs, built.pieces, affines, outside);
    if (outside.kind == OutsideKind::Skirt) {
        // The skirt is built against piece 0, hence the transform passed in. Its pieces replace
        // the list from OutsidePieces.
        Skirt skirt = SkirtPieces(pairs, built.pieces, xforms[0].get(), mostlyTurned, outside.margin);
        outsidePieces = std::move(skirt.pieces);
        built.foldedOutside = skirt.folded;
    }
    // The ring outlines the piece in the source and image holds its corners in the target, so
    // image needs at least as many points, in the same order. Unlike the triangles, these rings
    // may have any number of corners the region call accepts.
    for (const ExtraPiece& piece : outsidePieces) {
        std::vector<double> sourceXY, targetXY;
        for (size_t k = 0; k < piece.ring.size(); ++k) {
            sourceXY.insert(sourceXY.end(), {piece.ring[k].x, piece.ring[k].y});
            targetXY.insert(targetXY.end(), {piece.image[k].x, piece.image[k].y});
        }
        Jerr_ErrorReport* report = nullptr;
        int32_t n = static_cast<int32_t>(piece.ring.size());
        xforms.emplace_back(jxfr_AffineCreate(piece.affine.data(), &report));
        sources.emplace_back(report == nullptr ? jmos_RegionFromVertices(n, sourceXY.data(), &report) : nullptr);
        destinations.emplace_back(report == nullptr ? jmos_RegionFromVertices(n, targetXY.data(), &report) : nullptr);
        ThrowIfReport(report, "cannot make piece " + std::to_string(xforms.size() - 1));
        if (!xforms.back() || !sources.back() || !destinations.back()) {
            throw Error("cannot make piece " + std::to_string(xforms.size() - 1) + ": out of memory");
        }
        if (outside.kind == OutsideKind::Skirt) {
            AddTitle(xforms.back().get(), kSkirtTitle);
        }
        // Counted apart: built.pieces and affines are not extended, so both go on describing
        // triangles alone.
        ++built.outsidePieces;
    }
    for (size_t p = 0; p < built.pieces.size(); ++p) {
        // Picks the triangles that go against the majority. With 5 turned and 2 kept, mostlyTurned
        // is true and the 2 with a positive sign are folded. A sign of 0 has no direction and is
        // passed over.
        if (orientation[p] != 0 && (orientation[p] > 0) == mostlyTurned) {
            built.folded.push_back(built.pieces[p]);
        }
    }

    // Plain pointers for the constructor; the handles keep ownership and must outlive the call.
    // The order is piece 0, the triangles, then the outside pieces.
    std::vector<jxfr_XForm*> xformArray;
    std::vector<Jmos_Region*> sourceArray, destinationArray;
    for (size_t i = 0; i < xforms.size(); ++i) {
        xformArray.push_back(xforms[i].get());
        sourceArray.push_back(sources[i].get());
        destinationArray.push_back(destinations[i].get());
    }
    int32_t count = static_cast<int32_t>(xformArray.size());
    built.model =
        std::make_unique<PiecewiseXForm>(count, xformArray.data(), sourceArray.data(), destinationArray.data());
    // A failed construction shows only in the piece count, so it is compared before the model is
    // handed out.
    if (built.model->PieceCount() != count) {
        throw Error("cannot build the model of " + Counted(count, "piece", "pieces") + ": out of memory");
    }
    built.affines = std::move(affines);
    return built;
}

} // namespace piecewise::kit
