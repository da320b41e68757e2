/*
 * Tells how well each control point agrees with the rest, by comparing its target with the place a
 * model made without it gives. Check turns a file or a list of points into rows; CheckRows reduces
 * them to distinct pairs, fits, and writes the errors back to the rows. Two kinds of index run
 * through the code, rows and distinct pairs: Distinct::ofRow leads from a row to its pair, rowOf
 * back to the pair's first row. The summary and the outlier test come last, since they read the
 * lengths, flags and triangles set before them. Input that allows no check throws Error, while
 * smaller failures become notes.
 */
#include "piecewise/kit/Check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "check/HullShare.h"
#include "check/SplineLeaveOneOut.h"
#include "check/TriangleLeaveOneOut.h"
#include "fit/Delaunay.h"
#include "fit/FitChoices.h"
#include "fit/ModelBuilder.h"
#include "fit/OutsideSkirt.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"
#include "text/CountText.h"

namespace piecewise::kit {

namespace {

// Means "no value" in points and lengths alike. The statistics below leave such lengths out with
// std::isfinite, so one missing value does not spoil a sum or a median.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr size_t kSplineLimit = 10000; // as the spline fit takes them
constexpr double kMadScale = 1.4826;   // a normal distribution's standard deviation over its MAD
constexpr double kMads = 3.0;

// Only the target is written: the message in KeepDistinct has already named the source that both
// lines share.
std::string PairText(const PointPair& p)
{
    return ShortestText(p.target.x) + " " + ShortestText(p.target.y);
}

// Each pair once: a later repeat takes the first one's values, a source with two targets is
// left out on both lines.
struct Distinct {
    // In the order of each source's first row. The sources, lineOf, mapped, onHull and rowOf in
    // CheckRows are all indexed like this vector.
    std::vector<PointPair> pairs;
    std::vector<int32_t> ofRow; // rows[r] is pairs[ofRow[r]], or -1 when left out
};

// Conflicts are collected over all rows before any status is set, because one can turn up late.
// Take three rows with one source and targets A, A, B: row 1 is first noted as a repeat of row 0,
// then row 2 marks row 0 as conflicted, and in the second pass all three become Conflict. Rows
// that are kept hold on to the status they came with.
Distinct KeepDistinct(std::vector<CheckRow>& rows, std::vector<std::string>& conflicts)
{
    // Sources are matched by exact value, with no tolerance: two that differ in the last digit
    // count as two points.
    std::map<std::pair<double, double>, size_t> firstRow;
    std::vector<bool> conflicted(rows.size(), false);
    std::vector<int32_t> repeatOf(rows.size(), -1);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].status == CheckStatus::Disabled) {
            continue;
        }
        const PointPair& p = rows[r].pair;
        // When the source is already there, emplace changes nothing and `it` leads to the first
        // row that had it. Every later row is therefore compared with that first row, not with the
        // one just before it.
        auto [it, added] = firstRow.emplace(std::make_pair(p.source.x, p.source.y), r);
        if (added) {
            continue;
        }
        const PointPair& first = rows[it->second].pair;
        if (first.target.x == p.target.x && first.target.y == p.target.y) {
            repeatOf[r] = static_cast<int32_t>(it->second);
            continue;
        }
        // The first row is marked as well, since nothing tells which target is right. Targets A,
        // B, B give two messages, each against the first line.
        conflicted[r] = conflicted[it->second] = true;
        conflicts.push_back("lines " + std::to_string(rows[it->second].line) + " and " + std::to_string(rows[r].line) +
                            ": source " + ShortestText(p.source.x) + " " + ShortestText(p.source.y) + " with targets " +
                            PairText(first) + " and " + PairText(p));
    }
    Distinct distinct;
    distinct.ofRow.assign(rows.size(), -1);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].status == CheckStatus::Disabled) {
            continue;
        }
        if (conflicted[r]) {
            rows[r].status = CheckStatus::Conflict;
        } else if (repeatOf[r] >= 0) {
            rows[r].status = conflicted[repeatOf[r]] ? CheckStatus::Conflict : CheckStatus::Repeat;
        } else {
            distinct.ofRow[r] = static_cast<int32_t>(distinct.pairs.size());
            distinct.pairs.push_back(rows[r].pair);
        }
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].status == CheckStatus::Repeat) {
            // A repeat shares the pair of its first row and so gets the same errors later. Repeats
            // of a conflicting row have become Conflict by now and stay at -1.
            distinct.ofRow[r] = distinct.ofRow[repeatOf[r]];
        }
    }
    return distinct;
}

// Piece 0 of the fit of all pairs, as each method fits it, at each of `at`; NaN where it has no
// value.
std::vector<Point> DefaultPieceImages(const std::vector<PointPair>& pairs, const std::vector<Point>& at,
                                      const FitOptions& options, const std::optional<SplineLeaveOneOut>& spline,
                                      const std::string& label)
{
    // Filled with NaN first, so that the early return for outside kinds without a piece 0
    // transform already means "no value" for each point.
    std::vector<Point> images(at.size(), Point{kNaN, kNaN});
    if (spline) {
        // Two rows of three coefficients: {1, 0, 5, 0, 1, -2} takes the point 3 4 to 8 2.
        const std::array<double, 6>& c = spline->affine;
        for (size_t i = 0; i < at.size(); ++i) {
            Point s = at[i];
            images[i] = {c[0] * s.x + c[1] * s.y + c[2], c[3] * s.x + c[4] * s.y + c[5]};
        }
        return images;
    }
    OutsideOptions outside = OutsideOptionsOf(options);
    if (outside.kind == OutsideKind::None || outside.kind == OutsideKind::NearestSide) {
        return images; // piece 0 carries no transform of its own
    }
    DefaultKind kind = options.kind.value_or(DefaultKind::Affine);
    // The image of each point is the point itself, so the residual becomes source less target.
    if (kind == DefaultKind::Identity) {
        return at;
    }
    Residuals residuals;
    XFormHandle pieceZero;
    try {
        pieceZero.reset(FitDefaultXForm(pairs, kind, residuals));
    } catch (const Error&) {
        // Replaces the fit's own message by one that names the input, the number of points and the
        // kind of piece asked for.
        throw Error(label + ": " + Counted(static_cast<int64_t>(pairs.size()), "control point", "control points") +
                    " do not determine a " + DefaultKindName(kind) + " piece 0");
    }
    return ThroughPieceZero(pieceZero.get(), at);
}

// The sign matters to the map: target plus difference is the mapped point, so an arrow drawn from
// the target points to where the model puts it. Mapped 5 5 against target 3 6 gives 2 -1.
Point Difference(Point mapped, Point target)
{
    return {mapped.x - target.x, mapped.y - target.y};
}

// Takes its values by copy because nth_element reorders them. An even count gives the mean of the
// two middle values: for 4, 1, 3, 2 the upper one is 3, the largest before it is 2, and the result
// is 2.5. An empty list gives NaN.
double Median(std::vector<double> values)
{
    if (values.empty()) {
        return kNaN;
    }
    size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    // nth_element leaves nothing larger than `upper` in front of it, so the largest value there is
    // the lower middle one and no full sort is needed.
    return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle)));
}

// Gives FlagOutliers a length to measure rounding against, in the units of the targets.
double TargetDiagonal(const std::vector<PointPair>& pairs)
{
    Extent extent;
    for (const PointPair& p : pairs) {
        extent.Add(p.target);
    }
    return std::hypot(extent.maxX - extent.minX, extent.maxY - extent.minY);
}

// Lengths 0.8, 1, 1, 1.2 and 9 have the median 1 and the deviations 0.2, 0, 0, 0.2 and 8, whose
// median is 0.2. The scaled MAD is then 0.29652 and the threshold about 1.89, so only 9 lies above
// it. Median and MAD are used because a few large errors hardly move them.
void FlagOutliers(CheckResult& result, double diagonal)
{
    std::vector<double> lengths;
    for (const CheckRow& row : result.rows) {
        // Repeats are not Fitted, so a pair counts once. Points on the hull are left out because
        // their errors come from extrapolation and would raise the threshold for the others.
        if (row.status == CheckStatus::Fitted && !row.extrapolated && std::isfinite(row.leaveOneOutLength)) {
            lengths.push_back(row.leaveOneOutLength);
        }
    }
    CheckSummary& s = result.summary;
    s.median = Median(lengths);
    std::vector<double> deviations;
    for (double length : lengths) {
        deviations.push_back(std::fabs(length - s.median));
    }
    s.scaledMad = kMadScale * Median(deviations);
    // The second term is a floor for points that agree almost exactly: with a MAD of 0, rounding
    // alone would make outliers. For a diagonal of 1000 it is 0.000001. Without any lengths the
    // threshold is NaN, the comparison below fails for every row and nothing is flagged.
    s.threshold = s.median + std::max(kMads * s.scaledMad, 1e-9 * diagonal);
    // A point placed wrong bends its neighbours' leave-one-out errors too, by less than its own:
    // only the largest among its Delaunay neighbours is the outlier.
    std::vector<std::vector<int32_t>> neighbours(result.rows.size());
    for (const Triangle& t : result.triangles) {
        for (int k = 0; k < 3; ++k) {
            // Each edge is entered for both of its ends. One shared by two triangles is entered
            // twice, which does no harm since only the largest neighbour matters. The indices are
            // rows, as CheckRows has translated them.
            neighbours[static_cast<size_t>(t[k])].push_back(t[(k + 1) % 3]);
            neighbours[static_cast<size_t>(t[(k + 1) % 3])].push_back(t[k]);
        }
    }
    for (size_t r = 0; r < result.rows.size(); ++r) {
        const CheckRow& row = result.rows[r];
        if (row.status != CheckStatus::Fitted || row.extrapolated || !(row.leaveOneOutLength > s.threshold)) {
            continue;
        }
        bool largest = true;
        for (int32_t other : neighbours[r]) {
            // A neighbour must be strictly larger to clear the flag, so two neighbours with equal
            // errors both stay outliers. A neighbour with a NaN length compares false and clears
            // nothing.
            largest = largest && !(result.rows[static_cast<size_t>(other)].leaveOneOutLength > row.leaveOneOutLength);
        }
        result.rows[r].outlier = largest;
        s.outliers += largest ? 1 : 0;
    }
}

// Gathers the root mean square and the largest of the finite lengths: 3 and 4 give a sum of 25
// over 2 and an RMS of about 3.54.
struct RmsWorst {
    double sum = 0.0;
    int64_t count = 0;
    double worst = 0.0;
    int64_t worstLine = 0;
    void Add(double length, int64_t line)
    {
        if (!std::isfinite(length)) {
            return;
        }
        sum += length * length;
        ++count;
        // A worstLine of 0 means nothing has been added yet. Testing it lets a first length of 0
        // count, so that a perfect fit still names a line; among equal lengths the first line
        // stays.
        if (worstLine == 0 || length > worst) {
            worst = length;
            worstLine = line;
        }
    }
    double Rms() const { return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : kNaN; }
};

// Counts each pair once through its Fitted row. Disabled rows have lengths too, but measured
// against a model they had no part in, so they stay out. Unlike the threshold, the leave-one-out
// figures here include the points on the hull.
void Summarise(CheckResult& result)
{
    RmsWorst pieceZero, leftOut;
    for (const CheckRow& row : result.rows) {
        if (row.status != CheckStatus::Fitted) {
            continue;
        }
        pieceZero.Add(row.defaultLength, row.line);
        leftOut.Add(row.leaveOneOutLength, row.line);
        result.summary.extrapolated += row.extrapolated ? 1 : 0;
    }
    CheckSummary& s = result.summary;
    s.defaultRms = pieceZero.Rms();
    // With nothing added `worst` is still 0, which would read as a perfect fit, so the count
    // decides.
    s.defaultWorst = pieceZero.count > 0 ? pieceZero.worst : kNaN;
    s.defaultWorstLine = pieceZero.worstLine;
    s.leaveOneOutRms = leftOut.Rms();
    s.leaveOneOutWorst = leftOut.count > 0 ? leftOut.worst : kNaN;
    s.leaveOneOutWorstLine = leftOut.worstLine;
}

// Strictly inside the convex polygon of `corners` (counter-clockwise).
bool InsideHull(const std::vector<Point>& corners, Point p)
{
    for (size_t k = 0; k < corners.size(); ++k) {
        // A point on an edge has area 0 and counts as outside. The test is written as "not above
        // 0" so that a NaN area counts as outside too.
        if (!(TwiceSignedArea(corners[k], corners[(k + 1) % corners.size()], p) > 0)) {
            return false;
        }
    }
    return true;
}

// The image's outline, 0 0 to columns rows in the source plane, each side in kOutlineSteps steps
// so that its image bends with the model.
constexpr int kOutlineSteps = 32;
std::vector<Point> ImageOutline(const Size& image)
{
    const double w = static_cast<double>(image.columns), h = static_cast<double>(image.rows);
    const Point corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<Point> outline;
    for (int side = 0; side < 4; ++side) {
        const Point a = corners[side], b = corners[(side + 1) % 4];
        for (int k = 0; k < kOutlineSteps; ++k) {
            // t stops short of 1 because the next side begins with that corner, so none of the 128
            // points is doubled. A side 320 long gets a point every 10.
            const double t = static_cast<double>(k) / kOutlineSteps;
            outline.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return outline;
}

// The fit of all the weighed pairs at each of `at`; NaN everywhere (with a note) when it fails.
std::vector<Point> ThroughFitOfAll(const std::vector<PointPair>& pairs, const std::vector<Point>& at,
                                   const FitOptions& options, std::vector<std::string>& notes)
{
    // Map works in place on one flat list of x and y in turn, so point k comes back at 2k and 2k +
    // 1.
    std::vector<double> xy;
    xy.reserve(2 * at.size());
    for (const Point& p : at) {
        xy.insert(xy.end(), {p.x, p.y});
    }
    try {
        FitResult fitted = Fit(pairs, options);
        fitted.model.Map(xy);
    } catch (const Error& e) {
        // The leave-one-out errors do not depend on this fit, so its failure costs only the values
        // asked for here and the check goes on.
        notes.push_back("the fit of all the points failed: " + std::string(e.what()));
        return std::vector<Point>(at.size(), Point{kNaN, kNaN});
    }
    std::vector<Point> mapped(at.size());
    for (size_t k = 0; k < at.size(); ++k) {
        mapped[k] = {xy[2 * k], xy[2 * k + 1]};
    }
    return mapped;
}

// A disabled row's values: piece 0 and the model of all the weighed points at its source, less
// its target, which says how it would sit if it were turned back on. Outside their hull the
// model extrapolates: such a row is marked so.
void WeighDisabled(CheckResult& result, const std::vector<size_t>& disabledRows, const std::vector<Point>& mapped,
                   const std::vector<PointPair>& pairs, const std::vector<int32_t>& hull,
                   const std::optional<SplineLeaveOneOut>& spline, const FitOptions& options, const std::string& label)
{
    // mapped[k] must belong to disabledRows[k]. The list may be longer, as the image's outline
    // follows the disabled rows' sources in it.
    std::vector<Point> at;
    for (size_t r : disabledRows) {
        at.push_back(result.rows[r].pair.source);
    }
    std::vector<Point> pieceZero = DefaultPieceImages(pairs, at, options, spline, label);
    std::vector<Point> corners;
    for (int32_t h : hull) {
        // The hull holds indices into the pairs, not the rows.
        corners.push_back(pairs[static_cast<size_t>(h)].source);
    }
    for (size_t k = 0; k < disabledRows.size(); ++k) {
        CheckRow& row = result.rows[disabledRows[k]];
        row.defaultResidual = Difference(pieceZero[k], row.pair.target);
        row.defaultLength = std::hypot(row.defaultResidual.x, row.defaultResidual.y);
        // No point was left out for this value: the disabled row was in no fit to begin with, so
        // the model of all the pairs already does without it.
        row.leaveOneOut = Difference(mapped[k], row.pair.target);
        row.leaveOneOutLength = std::hypot(row.leaveOneOut.x, row.leaveOneOut.y);
        row.extrapolated = !InsideHull(corners, row.pair.source);
    }
    result.notes.push_back(Counted(static_cast<int64_t>(disabledRows.size()), "disabled point", "disabled points") +
                           " in no fit: " + (disabledRows.size() == 1 ? "its" : "their") +
                           " error is against the model of the enabled points");
}

CheckResult CheckRows(std::vector<CheckRow> rows, const CheckOptions& options, const std::string& label)
{
    CheckFitChoices(options.fit, "");
    if (options.image && !(options.image->columns > 0 && options.image->rows > 0)) {
        throw Error("image: columns and rows must be above 0");
    }
    CheckResult result;
    result.method = options.fit.method;
    // From here on no row is added, removed or moved: ofRow, rowOf, the triangles and the hull all
    // refer to rows by position.
    result.rows = std::move(rows);
    Distinct distinct = KeepDistinct(result.rows, result.summary.conflicts);
    const std::vector<PointPair>& pairs = distinct.pairs;
    // Conflicting, repeated and disabled rows do not count: five lines of which two conflict and
    // one repeats another leave 2 pairs, which is too few.
    if (pairs.size() < 3) {
        throw Error(label + ": " +
                    Counted(static_cast<int64_t>(pairs.size()), "distinct control point", "distinct control points") +
                    "; a check needs at least 3");
    }
    std::vector<Point> sources;
    for (const PointPair& p : pairs) {
        sources.push_back(p.source);
    }
    std::vector<int32_t> hull = ConvexHull(sources);
    if (hull.size() < 3) {
        throw Error(label + ": all source points lie on one line; they enclose no triangle");
    }
    std::vector<Point> mapped;
    std::vector<bool> onHull(pairs.size(), false);
    std::vector<int64_t> lineOf(pairs.size(), 0);
    for (size_t r = 0; r < result.rows.size(); ++r) {
        // Only the first row of a pair is still Fitted, so a repeat cannot replace the line number
        // that messages give.
        if (result.rows[r].status == CheckStatus::Fitted) {
            lineOf[static_cast<size_t>(distinct.ofRow[r])] = result.rows[r].line;
        }
    }
    // Rows with enable 0 are in no fit: they are weighed against the model of all the others.
    std::vector<size_t> disabledRows;
    std::vector<Point> disabledSources;
    for (size_t r = 0; r < result.rows.size(); ++r) {
        if (result.rows[r].status == CheckStatus::Disabled) {
            disabledRows.push_back(r);
            disabledSources.push_back(result.rows[r].pair.source);
        }
    }
    // What the model of all the points is wanted at: the disabled rows' sources, then the image's
    // outline.
    std::vector<Point> alsoAt = disabledSources;
    if (options.image) {
        std::vector<Point> outline = ImageOutline(*options.image);
        alsoAt.insert(alsoAt.end(), outline.begin(), outline.end());
    }
    std::optional<SplineLeaveOneOut> spline;
    LeaveOneOut triangles;
    if (options.fit.method == FitMethod::ThinPlateSpline) {
        if (pairs.size() > kSplineLimit) {
            throw Error(label + ": " + Counted(static_cast<int64_t>(pairs.size()), "control point", "control points") +
                        "; a spline takes at most 10,000");
        }
        // The spline gives its values at alsoAt in the same call, so the method needs no separate
        // fit of all the points further down.
        spline = SplineLeaveOneOutOf(pairs, alsoAt);
        if (!spline) {
            throw Error(label + ": the control points do not determine a thin-plate spline without each of them");
        }
        mapped = spline->mapped;
        // The hull's corners: left out, each lies beyond the others.
        for (int32_t h : hull) {
            onHull[static_cast<size_t>(h)] = true;
        }
    } else {
        triangles = TriangleLeaveOneOut(pairs, options.fit);
        mapped = triangles.mapped;
        onHull = triangles.onHull;
        // One pair that cannot be left out does not stop the check. The index is into the pairs,
        // and lineOf turns it into the line the user knows.
        for (const auto& [index, message] : triangles.failures) {
            result.notes.push_back("line " + std::to_string(lineOf[index]) + " left out: " + message);
        }
    }
    std::vector<Point> pieceZero = DefaultPieceImages(pairs, sources, options.fit, spline, label);
    for (size_t r = 0; r < result.rows.size(); ++r) {
        CheckRow& row = result.rows[r];
        // True for conflicting and disabled rows. The disabled ones get their values from
        // WeighDisabled, which must therefore run after this loop.
        if (distinct.ofRow[r] < 0) {
            row.defaultResidual = row.leaveOneOut = Point{kNaN, kNaN};
            row.defaultLength = row.leaveOneOutLength = kNaN;
            continue;
        }
        size_t i = static_cast<size_t>(distinct.ofRow[r]);
        row.defaultResidual = Difference(pieceZero[i], row.pair.target);
        row.defaultLength = std::hypot(row.defaultResidual.x, row.defaultResidual.y);
        row.leaveOneOut = Difference(mapped[i], row.pair.target);
        row.leaveOneOutLength = std::hypot(row.leaveOneOut.x, row.leaveOneOut.y);
        row.extrapolated = onHull[i];
    }
    std::vector<Point> throughAll;
    if (!alsoAt.empty()) {
        // The triangle method has fitted only with points left out so far, so its model of all the
        // points is made here, and only when there is something to map.
        throughAll = spline ? spline->alsoMapped : ThroughFitOfAll(pairs, alsoAt, options.fit, result.notes);
    }
    if (!disabledRows.empty()) {
        WeighDisabled(result, disabledRows, throughAll, pairs, hull, spline, options.fit, label);
    }
    // The disabled rows' values come first and the outline after them: with 2 disabled rows the
    // footprint is entries 2 to 129. Without an image it is empty.
    result.footprint.assign(throughAll.begin() + static_cast<std::ptrdiff_t>(disabledRows.size()), throughAll.end());
    // Triangles and the hull as indices into the rows: the first row of each pair weighed.
    std::vector<int32_t> rowOf(pairs.size(), -1);
    for (size_t r = 0; r < result.rows.size(); ++r) {
        if (result.rows[r].status == CheckStatus::Fitted) {
            rowOf[static_cast<size_t>(distinct.ofRow[r])] = static_cast<int32_t>(r);
        }
    }
    std::vector<Triangle> mesh =
        options.fit.method == FitMethod::Triangles ? std::move(triangles.triangles) : DelaunayTriangles(sources);
    for (const Triangle& t : mesh) {
        result.triangles.push_back({rowOf[t[0]], rowOf[t[1]], rowOf[t[2]]});
    }
    std::vector<Point> corners;
    for (int32_t h : hull) {
        result.hull.push_back(rowOf[static_cast<size_t>(h)]);
        corners.push_back(sources[static_cast<size_t>(h)]);
    }
    if (options.image) {
        result.summary.hullShare = HullShareOfImage(corners, *options.image);
    }
    Summarise(result);
    // Looks up neighbours in result.triangles, so the mesh must have been translated to row
    // indices before this call.
    FlagOutliers(result, TargetDiagonal(pairs));
    for (size_t r = 0; r < result.rows.size(); ++r) {
        if (result.rows[r].status == CheckStatus::Repeat) {
            // The outlier test passes over repeats, so the mark is copied afterwards. Both lines
            // then show it, while summary.outliers counts the pair once.
            result.rows[r].outlier = result.rows[static_cast<size_t>(rowOf[distinct.ofRow[r]])].outlier;
        }
    }
    // Spells out the values of kMads and kMadScale, so a change to either must be made in this
    // text too.
    result.rule = "outlier: a leave-one-out error above the median + 3 scaled MADs (1.4826 x the median absolute "
                  "deviation) of the points inside the hull, and the largest among its Delaunay neighbours";
    return result;
}

} // namespace

CheckResult Check(const ControlPointFile& file, const CheckOptions& options, const std::string& label)
{
    std::vector<CheckRow> rows(file.pairs.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].pair = file.pairs[i];
        // Line numbers are used only when there is one for each pair. Otherwise the position
        // counts, starting at 1.
        rows[i].line = file.lines.size() == file.pairs.size() ? file.lines[i] : static_cast<int64_t>(i) + 1;
    }
    // Disabled pairs join only when each has its line number, as the sort below needs it to put
    // them in place.
    if (file.disabledLines.size() == file.disabledPairs.size()) {
        for (size_t i = 0; i < file.disabledPairs.size(); ++i) {
            CheckRow row;
            row.line = file.disabledLines[i];
            row.enabled = false;
            row.pair = file.disabledPairs[i];
            row.status = CheckStatus::Disabled;
            rows.push_back(row);
        }
        // In the file's order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const CheckRow& a, const CheckRow& b) { return a.line < b.line; });
    }
    CheckOptions chosen = options;
    // An image given in the options goes before the one named in the file.
    if (!chosen.image && file.image) {
        chosen.image = file.image;
    }
    CheckResult result = CheckRows(std::move(rows), chosen, label);
    // The file's own notes are put in front of those the check has added.
    result.notes.insert(result.notes.begin(), file.notes.begin(), file.notes.end());
    return result;
}

// Points from a list carry no lines, so messages number them from 1 in the order given.
CheckResult Check(std::span<const PointPair> points, const CheckOptions& options)
{
    ControlPointFile file;
    file.pairs.assign(points.begin(), points.end());
    return Check(file, options, "control points");
}

} // namespace piecewise::kit
