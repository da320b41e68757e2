/*
 * Turns a piecewise model into triangulation file JSON, refusing a model whose answers such a file
 * could not give. ModelToTin sorts the pieces into triangles, skirt pieces, empty pieces and
 * pieces beyond the hull that carry a triangle's affine. Triangles must have corners that agree
 * with their affine and must not overlap; the pieces beyond are then held against the
 * nearest-centroid rule. What lies outside the triangles decides the fallback strategy, and that
 * in turn the format version. Vertices are shared and written last, so a refused model yields an
 * Error and no partial result.
 */
#include "formats/TinExport.h"

#include "formats/CentroidCells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "model/NoValuePiece.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"
#include "text/CountText.h"

namespace piecewise::kit {

namespace {

using Json = nlohmann::ordered_json;
using Affine = std::array<double, 6>;

// How far an affine may carry a corner from its image, relative to the coordinates' size: far
// above the rounding of an affine solved from the corners, far below any real difference.
constexpr double kCornerTolerance = 1e-10;

// A piece that goes into the file as one row. source[k] and image[k] belong together by index:
// each pair becomes one vertex, so reordering one array without the other would change the
// mapping.
struct TrianglePiece {
    int32_t piece = 0;
    std::array<Point, 3> source{};
    std::array<Point, 3> image{};
};

// Piece numbers in messages are the model's own, counting piece 0, not row numbers in the file.
std::string PieceName(int32_t piece)
{
    return "piece " + std::to_string(piece);
}

// The one affine step of a piece, or nothing.
std::optional<Affine> AffineOf(const jxfr_XForm* xform)
{
    // A chain of several affine steps is refused too, even though its product would be affine:
    // just a single step has coefficients that can be compared and written as they stand.
    if (xform == nullptr || jxfr_XFormStepCount(xform) != 1 || jxfr_XFormStepKind(xform, 0) != JXFR_STEP_AFFINE) {
        return std::nullopt;
    }
    int32_t count = 0;
    const double* c = jxfr_XFormStepCoefficients(xform, 0, 0, &count);
    if (c == nullptr || count != 6) {
        return std::nullopt;
    }
    // The order is the one Apply uses: c[0], c[1], c[2] give x and c[3], c[4], c[5] give y, with
    // the constant last in each row.
    return Affine{c[0], c[1], c[2], c[3], c[4], c[5]};
}

// Names the steps for messages, joined in order: an affine followed by a polynomial of order 2
// reads "affine+poly2". A step of another kind adds no name, and a result without names reads
// "empty".
std::string StepKinds(const jxfr_XForm* xform)
{
    std::string kinds;
    for (int32_t s = 0; s < jxfr_XFormStepCount(xform); ++s) {
        if (!kinds.empty()) {
            kinds += "+";
        }
        switch (jxfr_XFormStepKind(xform, s)) {
        case JXFR_STEP_AFFINE:
            kinds += "affine";
            break;
        case JXFR_STEP_PROJECTIVE:
            kinds += "projective";
            break;
        case JXFR_STEP_POLYNOMIAL:
            kinds += "poly" + std::to_string(jxfr_XFormStepOrder(xform, s));
            break;
        }
    }
    return kinds.empty() ? "empty" : kinds;
}

// The corners of a region that is one triangle, in the region's own order.
std::optional<std::array<Point, 3>> TriangleCorners(const Jmos_Region* region)
{
    // A region with more than one polygon is no triangle, even if its first polygon has three
    // corners, because the others would be lost in the file.
    if (region == nullptr || region->polygonCount != 1 || region->polygons[0].count != 3) {
        return std::nullopt;
    }
    std::array<Point, 3> corners{};
    for (int32_t k = 0; k < 3; ++k) {
        // Polygons hold vertex numbers, while vertices is a flat x, y list: vertex 4 is at
        // positions 8 and 9. The range check therefore compares with vertexCount, not with the
        // length of the list.
        int32_t v = region->polygons[0].items[k];
        if (v < 0 || v >= region->vertexCount) {
            return std::nullopt;
        }
        corners[k] = {region->vertices[2 * v], region->vertices[2 * v + 1]};
    }
    return corners;
}

// The outline of a region's first polygon, in the region's own order.
std::vector<Point> RingOf(const Jmos_Region* region)
{
    // Needs a region with at least one polygon; ModelToTin makes sure of that by skipping pieces
    // where RegionCorners is 0. An index out of range is passed over, so the ring can be shorter
    // than the polygon's count.
    std::vector<Point> ring;
    for (int32_t k = 0; k < region->polygons[0].count; ++k) {
        int32_t v = region->polygons[0].items[k];
        if (v >= 0 && v < region->vertexCount) {
            ring.push_back({region->vertices[2 * v], region->vertices[2 * v + 1]});
        }
    }
    return ring;
}

// Counts the first polygon only. A null region and one without polygons both give 0, which
// ModelToTin takes as a piece that covers nothing.
int32_t RegionCorners(const Jmos_Region* region)
{
    return region == nullptr || region->polygonCount < 1 ? 0 : region->polygons[0].count;
}

Point Apply(const Affine& a, Point p)
{
    return {a[0] * p.x + a[1] * p.y + a[2], a[3] * p.x + a[4] * p.y + a[5]};
}

// Throws Error when the affine does not carry each corner onto its image.
void CheckCornersReproduced(const TrianglePiece& t, const Affine& affine)
{
    for (int32_t k = 0; k < 3; ++k) {
        // This has to come before the measuring below: an infinite image coordinate would make the
        // tolerance infinite as well, and the comparison would then pass. JSON has no way to write
        // such numbers either.
        if (!std::isfinite(t.source[k].x) || !std::isfinite(t.source[k].y) || !std::isfinite(t.image[k].x) ||
            !std::isfinite(t.image[k].y)) {
            throw Error(PieceName(t.piece) + ": corner " + std::to_string(k + 1) + " is not a finite number");
        }
        Point mapped = Apply(affine, t.source[k]);
        const Point& image = t.image[k];
        // The tolerance grows with the image's coordinates but never falls below that for size 1.
        // For an image at (500000, 4000000) the scale is 4000000 and the allowed distance 0.0004
        // on either axis; for one at (0, 0) it is 1e-10.
        double scale = std::max({1.0, std::fabs(image.x), std::fabs(image.y)});
        double off = std::max(std::fabs(mapped.x - image.x), std::fabs(mapped.y - image.y));
        if (!(off <= kCornerTolerance * scale)) {
            throw Error(PieceName(t.piece) + ": its affine carries corner " + std::to_string(k + 1) + " to (" +
                        ShortestText(mapped.x) + ", " + ShortestText(mapped.y) + "), not to its image (" +
                        ShortestText(image.x) + ", " + ShortestText(image.y) +
                        "): a triangulation file interpolates between the corners' images, so it would not give "
                        "the model's answers");
        }
    }
}

// The triangle's corners turned counter-clockwise.
std::array<Point, 3> CounterClockwise(std::array<Point, 3> c)
{
    // Swapping two corners reverses the turn and keeps the same area: (0,0), (0,1), (1,0) becomes
    // (0,0), (1,0), (0,1). The result serves the overlap test only; the file keeps the corners in
    // the region's order. A triangle without area is returned unchanged.
    if (TwiceSignedArea(c[0], c[1], c[2]) < 0) {
        std::swap(c[1], c[2]);
    }
    return c;
}

// True when the interiors of the two counter-clockwise triangles meet: no edge of either has the
// other wholly on its outer side (touching along an edge or at a corner is no overlap).
bool InteriorsMeet(const std::array<Point, 3>& a, const std::array<Point, 3>& b)
{
    // Works only for a counter-clockwise t, where the inside is to the left of each edge and a
    // positive area means that r is on the inner side.
    auto separates = [](const std::array<Point, 3>& t, const std::array<Point, 3>& other) {
        for (int32_t e = 0; e < 3; ++e) {
            const Point& p = t[e];
            const Point& q = t[(e + 1) % 3];
            double length = std::hypot(q.x - p.x, q.y - p.y);
            bool allOutside = true;
            for (const Point& r : other) {
                double reach = std::hypot(r.x - p.x, r.y - p.y);
                // Twice the area equals length times the distance of r from the edge's line, so
                // dividing by length and reach would give the sine of the angle at p. The
                // comparison thus ignores the triangles' size and lets corners that rounding puts
                // barely inside count as touching. When r is p itself both sides are 0 and r
                // counts as outside.
                if (TwiceSignedArea(p, q, r) > kCornerTolerance * length * reach) {
                    allOutside = false;
                    break;
                }
            }
            if (allOutside) {
                return true;
            }
        }
        return false;
    };
    // Two convex shapes with separate interiors have a dividing line along an edge of one of them,
    // so the edges of both triangles must be tried before an overlap is certain.
    return !separates(a, b) && !separates(b, a);
}

// Throws Error naming the first two triangles whose interiors meet. Triangles are bucketed on a
// grid of their extents so that only near ones are compared.
void CheckNoOverlap(const std::vector<TrianglePiece>& triangles)
{
    if (triangles.size() < 2) {
        return;
    }
    std::vector<std::array<Point, 3>> turned;
    Extent all;
    for (const TrianglePiece& t : triangles) {
        turned.push_back(CounterClockwise(t.source));
        for (const Point& p : t.source) {
            all.Add(p);
        }
    }
    // About as many cells as triangles: 100 triangles give a grid of 10 by 10, and 2 or 3
    // triangles a single cell.
    int32_t cells = std::max(1, static_cast<int32_t>(std::sqrt(static_cast<double>(triangles.size()))));
    // The lower bound keeps cellOf from dividing by zero when all corners share one x or one y.
    double width = std::max(all.maxX - all.minX, 1e-300);
    double height = std::max(all.maxY - all.minY, 1e-300);
    auto cellOf = [&](double v, double low, double size) {
        // A corner on the far border would land one cell too far: with 10 cells, v at the maximum
        // gives 10, which the clamp brings back to 9. The coordinates must be finite for the cast,
        // which CheckCornersReproduced has ensured.
        return std::clamp(static_cast<int32_t>((v - low) / size * cells), 0, cells - 1);
    };
    std::vector<std::vector<int32_t>> grid(static_cast<size_t>(cells) * cells);
    for (size_t i = 0; i < turned.size(); ++i) {
        Extent box;
        for (const Point& p : turned[i]) {
            box.Add(p);
        }
        // A triangle is entered in each cell its bounding box touches, not only those it covers.
        // Two triangles that overlap have a point in common and so share at least that point's
        // cell; a pair that shares several cells is merely compared more than once.
        int32_t x0 = cellOf(box.minX, all.minX, width), x1 = cellOf(box.maxX, all.minX, width);
        int32_t y0 = cellOf(box.minY, all.minY, height), y1 = cellOf(box.maxY, all.minY, height);
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                std::vector<int32_t>& bucket = grid[static_cast<size_t>(y) * cells + x];
                // The bucket holds earlier triangles only, since i is added after the loop; no
                // triangle meets itself, and the message names the earlier one first.
                for (int32_t j : bucket) {
                    if (InteriorsMeet(turned[i], turned[j])) {
                        throw Error(PieceName(triangles[j].piece) + " and " + PieceName(triangles[i].piece) +
                                    " overlap: a triangulation file takes each point in one triangle only");
                    }
                }
                bucket.push_back(static_cast<int32_t>(i));
            }
        }
    }
}

// The day in UTC, with the time of day fixed at midnight, so files written on the same day carry
// the same text.
std::string Today()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT00:00:00Z", &utc);
    return text;
}

} // namespace

// Throws Error when the model cannot be written. What is left out without refusal is told in
// result.notes, so a caller should pass the notes on.
TinExport ModelToTin(const PiecewiseXForm& model, const ModelCrs& crs, const TinExportOptions& options)
{
    TinExport result;
    const jxfr_XForm* pieceZero = model.PieceXForm(0);
    // A piece 0 without a transform object counts as one that maps points; only an explicit
    // no-value transform leaves the outside empty.
    bool zeroMaps = pieceZero == nullptr || !IsNoValueXForm(pieceZero);
    bool nearestSide = !zeroMaps && IsNearestSideXForm(pieceZero);

    std::vector<TrianglePiece> triangles;
    std::vector<Affine> triangleAffines;
    std::vector<CellPiece> beyond; // checked against nearest-centroid once every triangle is known
    int32_t skirtPieces = 0, emptyPieces = 0;
    // The extent of every triangle-shaped piece, slivers beyond the hull included, sizes their band.
    Extent triangleExtent;
    // A pass of its own, because reach must be known before the main loop tests the first sliver,
    // and it depends on the extent of pieces that come later.
    for (int32_t p = 1; p < model.PieceCount(); ++p) {
        if (std::optional<std::array<Point, 3>> corners = TriangleCorners(model.PieceSourceRegion(p))) {
            for (const Point& c : *corners) {
                triangleExtent.Add(c);
            }
        }
    }
    double reach = SideBandReach(triangleExtent);
    // Looked up by exact equality of all six coefficients. It spares the search through the
    // triangles below for a piece whose affine no earlier triangle has.
    std::set<Affine> affinesOfTriangles;
    // Keeps triangles and triangleAffines in step, index by index, which later loops rely on.
    // Nothing is added unless both regions are triangles and the corners agree with the affine.
    auto addTriangle = [&](int32_t p, const Affine& affine) {
        const Jmos_Region* source = model.PieceSourceRegion(p);
        std::optional<std::array<Point, 3>> corners = TriangleCorners(source);
        std::optional<std::array<Point, 3>> images = TriangleCorners(model.PieceDestinationRegion(p));
        if (!corners || !images) {
            throw Error(PieceName(p) + " is not a triangle (its region has " + std::to_string(RegionCorners(source)) +
                        " corners): a triangulation file holds triangles with affines only");
        }
        TrianglePiece t{p, *corners, *images};
        CheckCornersReproduced(t, affine);
        triangles.push_back(t);
        triangleAffines.push_back(affine);
        affinesOfTriangles.insert(affine);
    };
    for (int32_t p = 1; p < model.PieceCount(); ++p) {
        const jxfr_XForm* xform = model.PieceXForm(p);
        const Jmos_Region* source = model.PieceSourceRegion(p);
        // Comes before the affine test, so an empty piece with a projective or polynomial
        // transform does not make the model unwritable.
        if (RegionCorners(source) == 0) {
            ++emptyPieces; // takes no point
            continue;
        }
        std::optional<Affine> affine = AffineOf(xform);
        if (!affine) {
            throw Error(PieceName(p) + " is " + StepKinds(xform) +
                        ", not an affine: a triangulation file holds triangles with affines only");
        }
        // Skirt pieces are only counted here; whether they may be dropped is decided after the
        // loop, once the other checks have passed.
        if (HasTitle(xform, kSkirtTitle)) {
            ++skirtPieces;
            continue;
        }
        std::optional<std::array<Point, 3>> corners = TriangleCorners(source);
        // Pieces beyond the hull carry a triangle's own affine: that is nearest-centroid's
        // outside, which the file's fallback gives if each lies where it does (CheckCentroidCells).
        // The first of them is a ring of other shape, or a sliver along a triangle's side; every
        // piece after it is one of them. A triangle of a shared affine before them stays a triangle.
        bool carriesTriangle = affinesOfTriangles.count(*affine) > 0;
        bool sliverAlongSide = false;
        for (size_t t = 0; carriesTriangle && corners && t < triangles.size() && !sliverAlongSide; ++t) {
            sliverAlongSide = triangleAffines[t] == *affine && IsAlongSide(RingOf(source), triangles[t].source, reach);
        }
        // The first piece beyond needs a triangle's affine and either another shape or a place
        // along that triangle's side. From then on the order of the pieces decides, and even an
        // ordinary triangle lands in this list.
        if (!beyond.empty() || (carriesTriangle && (!corners || sliverAlongSide))) {
            if (source->polygonCount != 1) {
                throw Error(PieceName(p) + " carries a triangle's affine beyond the triangles over a region with " +
                            "holes: a triangulation file's nearest_centroid maps every point beyond its triangles");
            }
            beyond.push_back({p, RingOf(source), *affine});
            continue;
        }
        // A piece of another shape whose affine belongs to no earlier triangle also gets here, and
        // is refused as not being a triangle.
        addTriangle(p, *affine);
    }
    // Slivers alone, with no ring of other shape after them, are no outside but triangles: the
    // model's outside is piece 0's.
    if (std::all_of(beyond.begin(), beyond.end(), [](const CellPiece& c) { return c.ring.size() == 3; })) {
        for (const CellPiece& c : beyond) {
            addTriangle(c.piece, c.affine);
        }
        beyond.clear();
    }
    if (triangles.empty()) {
        throw Error("the model has no triangles to write (a triangulation file needs at least one)");
    }
    // Has to wait until slivers may have been put back among the triangles, as they must not
    // overlap the others either.
    CheckNoOverlap(triangles);
    std::vector<CellTriangle> cellTriangles;
    for (size_t t = 0; t < triangles.size(); ++t) {
        cellTriangles.push_back({triangles[t].piece, triangles[t].source, triangleAffines[t]});
    }
    CheckCentroidCells(cellTriangles, beyond, reach);
    int32_t centroidPieces = static_cast<int32_t>(beyond.size());

    // When both apply, the message and the note name the skirt. dropDefault turns the refusal into
    // a note and loses those points' images.
    if (zeroMaps || skirtPieces > 0) {
        std::string what = skirtPieces > 0 ? "the skirt beyond the hull" : "piece 0 (" + StepKinds(pieceZero) + ")";
        if (!options.dropDefault) {
            throw Error(what +
                        " maps points outside the triangles, which a triangulation file cannot express (its "
                        "fallbacks are none, nearest_side and nearest_centroid); " +
                        options.dropOption + " writes the file without it");
        }
        result.notes.push_back(what + " left out: " +
                               (centroidPieces > 0 ? "beyond the margin of the pieces beyond the hull, the file's "
                                                     "nearest_centroid carries on where the model used it"
                                                   : "points outside the triangles have no image in the file"));
    }
    // Three outcomes: pieces beyond the hull give nearest_centroid, whatever piece 0 does;
    // otherwise an outside without values gives nearest_side or none, depending on piece 0; and if
    // a mapping outside was dropped, no fallback is set at all.
    if (centroidPieces > 0) {
        result.fallback = "nearest_centroid";
        if (!zeroMaps) {
            result.notes.push_back("the model's pieces beyond the hull reach a margin, beyond which it gives no "
                                   "value; the file's nearest_centroid carries on at any distance");
        }
    } else if (!zeroMaps && skirtPieces == 0) {
        result.fallback = nearestSide ? "nearest_side" : "none";
    }
    if (emptyPieces > 0) {
        result.notes.push_back(Counted(emptyPieces, "piece", "pieces") + " without a region left out");
    }

    // The key holds source and image together. Two triangles sharing an edge with the same images
    // need 4 vertices instead of 6, but where the model tears along that edge the images differ
    // and each side keeps its own vertices. The ordering needs numbers that are not NaN, which the
    // corner check guarantees.
    std::map<std::tuple<double, double, double, double>, int64_t> vertexIndex;
    Json vertices = Json::array();
    Json rows = Json::array();
    for (const TrianglePiece& t : triangles) {
        Json row = Json::array();
        for (int32_t k = 0; k < 3; ++k) {
            auto key = std::make_tuple(t.source[k].x, t.source[k].y, t.image[k].x, t.image[k].y);
            // The size before insertion is the new vertex's index, counted from 0. For a known key
            // emplace changes nothing and returns the index given earlier.
            auto [it, added] = vertexIndex.emplace(key, static_cast<int64_t>(vertices.size()));
            if (added) {
                vertices.push_back({t.source[k].x, t.source[k].y, t.image[k].x, t.image[k].y});
            }
            row.push_back(it->second);
        }
        rows.push_back(std::move(row));
    }
    // Both counts must be taken before the arrays are moved into root; the description uses the
    // number of triangles.
    result.vertices = static_cast<int64_t>(vertices.size());
    result.triangles = static_cast<int64_t>(rows.size());

    Json root;
    root["file_type"] = "triangulation_file";
    // The fallback_strategy member is written only together with 1.1; without a fallback the file
    // stays at 1.0.
    root["format_version"] = result.fallback.empty() ? "1.0" : "1.1";
    root["name"] = options.name;
    root["version"] = options.version;
    root["publication_date"] = options.publicationDate.empty() ? Today() : options.publicationDate;
    root["license"] = options.license;
    root["description"] = options.description.empty()
                              ? Counted(result.triangles, "triangle", "triangles") + " of a piecewise model, each " +
                                    "the exact affine of its piece"
                              : options.description;
    // An unknown CRS is left out rather than written as an empty string.
    if (!crs.input.empty()) {
        root["input_crs"] = crs.input;
    }
    if (!crs.output.empty()) {
        root["output_crs"] = crs.output;
    }
    root["transformed_components"] = Json::array({"horizontal"});
    if (!result.fallback.empty()) {
        root["fallback_strategy"] = result.fallback;
    }
    root["vertices_columns"] = Json::array({"source_x", "source_y", "target_x", "target_y"});
    root["triangles_columns"] = Json::array({"idx_vertex1", "idx_vertex2", "idx_vertex3"});
    root["vertices"] = std::move(vertices);
    root["triangles"] = std::move(rows);
    result.json = root.dump() + "\n";
    return result;
}

} // namespace piecewise::kit
