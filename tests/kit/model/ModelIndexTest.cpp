// Model::Map, through the index a model keeps, against the class's own Transform: on the two
// published triangulations, fitted models and models with NaN, infinite and huge vertices, every
// point goes through the same transform and comes out with the same bits, the hull tolerance
// included: a point that no region takes but that lies within reach of a piece goes through that
// piece. The reference runs the class on the whole batch and watches which transform receives
// each point.
#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "hostkit/testing.h"
#include "KitCases.h"
#include "model/HullTolerantMapping.h"
#include "model/NearestSide.h"
#include "model/NoValuePiece.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/Model.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/Models.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::Model;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string DataFile(const std::string& name)
{
    return pwtest::SourcePath("data/tin/" + name);
}

using Key = std::pair<uint64_t, uint64_t>;
Key KeyOf(double x, double y)
{
    return {std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(y)};
}

// Every point each jxfr_Transform call of this thread receives, with the transform.
struct Received {
    std::vector<std::pair<const jxfr_XForm*, Key>> points;
    int32_t calls = 0;
};

void Observe(const jxfr_XForm* xform, const Jgda_BaseData* in, void* context)
{
    auto* received = static_cast<Received*>(context);
    ++received->calls;
    for (int32_t k = 0; k < in->pointCount; ++k) {
        const char* at = reinterpret_cast<const char*>(in->data) + k * in->stride;
        const double x = *reinterpret_cast<const double*>(at);
        const double y = *reinterpret_cast<const double*>(at + in->yOffset);
        received->points.push_back({xform, KeyOf(x, y)});
    }
}

// Runs `map` with the observer on; gives the transform each input point went through. Equal
// points take the same way, so they are told apart by their order alone.
template <typename Mapping>
std::vector<const jxfr_XForm*> TransformsOf(const std::vector<double>& input, Mapping&& map)
{
    Received received;
    jtst_SetTransformObserver(Observe, &received);
    map();
    jtst_SetTransformObserver(nullptr, nullptr);
    std::map<Key, std::deque<size_t>> waiting;
    for (size_t j = 0; j < input.size() / 2; ++j) {
        waiting[KeyOf(input[2 * j], input[2 * j + 1])].push_back(j);
    }
    std::vector<const jxfr_XForm*> via(input.size() / 2, nullptr);
    for (const auto& [xform, key] : received.points) {
        std::deque<size_t>& queue = waiting[key];
        if (queue.empty()) {
            ADD_FAILURE() << "a transform received a point that is not an input point, or one twice";
            continue;
        }
        via[queue.front()] = xform;
        queue.pop_front();
    }
    return via;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay;
    double length2 = dx * dx + dy * dy;
    double s = length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + s * dx), py - (ay + s * dy));
}

// The reach: 1e-9 of the diagonal of the finite boxes of the source regions (a box as the class
// makes it, from vertex 0 on), and no less than 64 ulps of their largest coordinate.
double ReachOf(const PiecewiseXForm& xform)
{
    double minX = kInf, maxX = -kInf, minY = kInf, maxY = -kInf;
    for (int32_t i = 1; i < xform.PieceCount(); ++i) {
        const Jmos_Region* region = xform.PieceSourceRegion(i);
        if (region == nullptr || region->vertexCount < 1) {
            continue;
        }
        const double* v = region->vertices;
        double bx0 = v[0], bx1 = v[0], by0 = v[1], by1 = v[1];
        for (int32_t k = 1; k < region->vertexCount; ++k) {
            bx0 = bx0 > v[2 * k] ? v[2 * k] : bx0;
            bx1 = v[2 * k] > bx1 ? v[2 * k] : bx1;
            by0 = by0 > v[2 * k + 1] ? v[2 * k + 1] : by0;
            by1 = v[2 * k + 1] > by1 ? v[2 * k + 1] : by1;
        }
        if (std::isfinite(bx0) && std::isfinite(bx1) && std::isfinite(by0) && std::isfinite(by1)) {
            minX = std::min(minX, bx0), maxX = std::max(maxX, bx1);
            minY = std::min(minY, by0), maxY = std::max(maxY, by1);
        }
    }
    if (minX > maxX) {
        return 0;
    }
    const double largest = std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)});
    return std::max(1e-9 * std::hypot(maxX - minX, maxY - minY), 64 * DBL_EPSILON * largest);
}

// By brute force over every piece: the one nearest within reach of a point no region takes.
// Pieces whose outline's box is farther than the reach are passed over.
class NearPieces {
public:
    explicit NearPieces(const PiecewiseXForm& model)
        : xform(model)
        , reach(ReachOf(model))
        , boxes(static_cast<size_t>(model.PieceCount()), {kInf, -kInf, kInf, -kInf})
    {
        for (int32_t i = 1; i < xform.PieceCount(); ++i) {
            const Jmos_Region* region = xform.PieceSourceRegion(i);
            if (region == nullptr || region->polygonCount < 1) {
                continue;
            }
            const Jmos_PolygonRecord& ring = region->polygons[0];
            for (int32_t k = 0; k < ring.count; ++k) {
                const double x = region->vertices[2 * ring.items[k]], y = region->vertices[2 * ring.items[k] + 1];
                std::array<double, 4>& b = boxes[i];
                b = {std::min(b[0], x), std::max(b[1], x), std::min(b[2], y), std::max(b[3], y)};
            }
        }
    }

    int32_t Near(double x, double y) const
    {
        if (!(reach > 0) || !std::isfinite(x) || !std::isfinite(y)) {
            return 0;
        }
        int32_t nearest = 0;
        double best = reach;
        for (int32_t i = 1; i < xform.PieceCount(); ++i) {
            const std::array<double, 4>& b = boxes[i];
            if (x < b[0] - 2 * reach || x > b[1] + 2 * reach || y < b[2] - 2 * reach || y > b[3] + 2 * reach) {
                continue;
            }
            const Jmos_Region* region = xform.PieceSourceRegion(i);
            const Jmos_PolygonRecord& ring = region->polygons[0];
            for (int32_t k = 0; k < ring.count; ++k) {
                const int32_t a = ring.items[k], c = ring.items[(k + 1) % ring.count];
                const double d = SegmentDistance(x, y, region->vertices[2 * a], region->vertices[2 * a + 1],
                                                 region->vertices[2 * c], region->vertices[2 * c + 1]);
                if (d <= best) {
                    best = d;
                    nearest = i;
                }
            }
        }
        return nearest;
    }

private:
    const PiecewiseXForm& xform;
    double reach;
    std::vector<std::array<double, 4>> boxes; // of each outline: min x, max x, min y, max y
};

struct Mapped {
    std::vector<double> xy;
    std::vector<const jxfr_XForm*> via;
};

// The class's Transform on the whole batch, then the hull tolerance for what piece 0 received.
Mapped ClassReference(const PiecewiseXForm& xform, const std::vector<double>& input)
{
    Mapped expected{input, {}};
    expected.via = TransformsOf(input, [&] {
        Jerr_ErrorReport* report = nullptr;
        xform.Transform(static_cast<int32_t>(input.size() / 2), expected.xy.data(), nullptr, &report);
        EXPECT_EQ(report, nullptr);
        jerr_DeleteErrorReportEx(&report);
    });
    const NearPieces pieces(xform);
    // A nearest-side model takes what no piece takes, at any distance, through its nearest piece
    // (checked against the peer's own rule elsewhere).
    std::unique_ptr<piecewise::kit::NearestSideLocator> nearestSide;
    if (piecewise::kit::IsNearestSideXForm(xform.PieceXForm(0))) {
        nearestSide = std::make_unique<piecewise::kit::NearestSideLocator>(xform);
    }
    for (size_t j = 0; j < input.size() / 2; ++j) {
        if (expected.via[j] != xform.PieceXForm(0)) {
            continue;
        }
        int32_t near = pieces.Near(input[2 * j], input[2 * j + 1]);
        if (near == 0 && nearestSide) {
            near = nearestSide->PieceFor({input[2 * j], input[2 * j + 1]});
        }
        if (near != 0) {
            expected.via[j] = xform.PieceXForm(near);
            const std::array<double, 2> image =
                pwtest::MapPoint(xform.PieceXForm(near), input[2 * j], input[2 * j + 1]);
            expected.xy[2 * j] = image[0];
            expected.xy[2 * j + 1] = image[1];
        }
    }
    return expected;
}

// Calls of kSmallCall points, which the kit maps through its index: each point goes through one
// transform, and that is the one the reference names.
constexpr size_t kSmallCall = 64;

Mapped SmallCalls(const Model& model, const std::vector<double>& input)
{
    Mapped mapped{input, {}};
    for (size_t start = 0; start < input.size(); start += 2 * kSmallCall) {
        const size_t end = std::min(input.size(), start + 2 * kSmallCall);
        const std::vector<double> part(input.begin() + static_cast<ptrdiff_t>(start),
                                       input.begin() + static_cast<ptrdiff_t>(end));
        std::span<double> into(mapped.xy.data() + start, end - start);
        std::vector<const jxfr_XForm*> via = TransformsOf(part, [&] { model.Map(into); });
        mapped.via.insert(mapped.via.end(), via.begin(), via.end());
    }
    return mapped;
}

// One call of all the points, which large batches take through the class's own Transform.
std::vector<double> OneCall(const Model& model, const std::vector<double>& input)
{
    std::vector<double> xy = input;
    model.Map(xy);
    return xy;
}

bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Compares point by point; returns the number of points that were near the hull and went
// through a piece only by the tolerance, so that a caller can check that its points reached it.
int32_t ExpectSameMapping(const Model& model, const std::vector<double>& input, const std::string& label)
{
    const Mapped expected = ClassReference(model.XForm(), input);
    const Mapped actual = SmallCalls(model, input);
    const std::vector<double> whole = OneCall(model, input);
    int32_t differing = 0;
    for (size_t j = 0; j < input.size() / 2; ++j) {
        const bool same = expected.via[j] == actual.via[j] && SameBits(expected.xy[2 * j], actual.xy[2 * j]) &&
                          SameBits(expected.xy[2 * j + 1], actual.xy[2 * j + 1]);
        if (!same && ++differing <= 5) {
            ADD_FAILURE() << label << ": point " << j << " (" << input[2 * j] << ", " << input[2 * j + 1]
                          << ") maps to (" << actual.xy[2 * j] << ", " << actual.xy[2 * j + 1] << ") instead of ("
                          << expected.xy[2 * j] << ", " << expected.xy[2 * j + 1] << ")"
                          << (expected.via[j] != actual.via[j] ? " through another transform" : "");
        }
        const bool sameWhole =
            SameBits(expected.xy[2 * j], whole[2 * j]) && SameBits(expected.xy[2 * j + 1], whole[2 * j + 1]);
        if (!sameWhole && ++differing <= 5) {
            ADD_FAILURE() << label << ": in one call, point " << j << " (" << input[2 * j] << ", " << input[2 * j + 1]
                          << ") maps to (" << whole[2 * j] << ", " << whole[2 * j + 1] << ") instead of ("
                          << expected.xy[2 * j] << ", " << expected.xy[2 * j + 1] << ")";
        }
    }
    EXPECT_EQ(differing, 0) << label;
    // One point at a time takes the same way as the batch.
    for (size_t j = 0; j < input.size() / 2; j += 37) {
        std::vector<double> one{input[2 * j], input[2 * j + 1]};
        model.Map(one);
        EXPECT_TRUE(SameBits(one[0], actual.xy[2 * j]) && SameBits(one[1], actual.xy[2 * j + 1]))
            << label << ": point " << j << " alone";
    }
    int32_t tolerated = 0;
    const PiecewiseXForm& xform = model.XForm();
    Mapped plain{input, {}};
    plain.via = TransformsOf(input, [&] {
        Jerr_ErrorReport* report = nullptr;
        xform.Transform(static_cast<int32_t>(input.size() / 2), plain.xy.data(), nullptr, &report);
        jerr_DeleteErrorReportEx(&report);
    });
    for (size_t j = 0; j < input.size() / 2; ++j) {
        tolerated += plain.via[j] != expected.via[j] ? 1 : 0;
    }
    return tolerated;
}

// Hard points for a model: its vertices, points on and beside its edges (by a fraction of the
// reach and by more than it), random points over its extent and beyond, and non-finite ones.
std::vector<double> HardPoints(const PiecewiseXForm& xform, int32_t pieceStep, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double reach = ReachOf(xform);
    std::vector<double> xy;
    double minX = kInf, maxX = -kInf, minY = kInf, maxY = -kInf;
    for (int32_t i = 1; i < xform.PieceCount(); ++i) {
        const Jmos_Region* region = xform.PieceSourceRegion(i);
        if (region == nullptr) {
            continue;
        }
        for (int32_t k = 0; k < region->vertexCount; ++k) {
            const double x = region->vertices[2 * k], y = region->vertices[2 * k + 1];
            if (std::isfinite(x) && std::isfinite(y)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
        if (i % pieceStep != 0) {
            continue;
        }
        for (int32_t k = 0; k < region->vertexCount; ++k) {
            const double ax = region->vertices[2 * k], ay = region->vertices[2 * k + 1];
            const int32_t next = (k + 1) % region->vertexCount;
            const double bx = region->vertices[2 * next], by = region->vertices[2 * next + 1];
            xy.insert(xy.end(), {ax, ay, (ax + bx) / 2, (ay + by) / 2, ax + (bx - ax) / 3, ay + (by - ay) / 3});
            // Beside the edge's middle, both ways, within and beyond the reach.
            const double length = std::hypot(bx - ax, by - ay);
            if (length > 0 && std::isfinite(length)) {
                const double nx = -(by - ay) / length, ny = (bx - ax) / length;
                for (double off : {0.5 * reach, -0.5 * reach, 0.99 * reach, 3 * reach, -3 * reach}) {
                    xy.insert(xy.end(), {(ax + bx) / 2 + off * nx, (ay + by) / 2 + off * ny});
                }
            }
            xy.insert(xy.end(), {std::nextafter(ax, kInf), ay, ax, std::nextafter(ay, -kInf)});
        }
    }
    if (minX <= maxX) {
        const double w = maxX - minX, h = maxY - minY;
        for (int32_t k = 0; k < 2000; ++k) {
            xy.insert(xy.end(), {minX + w * unit(random), minY + h * unit(random)});
            xy.insert(xy.end(), {minX - w + 3 * w * unit(random), minY - h + 3 * h * unit(random)});
        }
        xy.insert(xy.end(), {minX, kNaN, kNaN, minY, (minX + maxX) / 2, kInf, -kInf, (minY + maxY) / 2});
    }
    xy.insert(xy.end(), {kNaN, kNaN, kInf, kInf, -kInf, kInf, kInf, kNaN, 1e300, -1e300, -DBL_MAX, DBL_MAX});
    xy.insert(xy.end(), {0, 0, 1, 1, -1, 0.5});
    return xy;
}

TEST(ModelIndex, MapsThePublishedTriangulationsAsTheClassDoes)
{
    struct Case {
        const char* file;
        piecewise::kit::OutsideKind outside;
        int32_t pieceStep;
    };
    const Case cases[] = {
        {"fi_nls_ykj_etrs35fin.json", piecewise::kit::OutsideKind::Default, 1},
        {"fi_nls_ykj_etrs35fin.json", piecewise::kit::OutsideKind::None, 1},
        {"fi_nls_ykj_etrs35fin.json", piecewise::kit::OutsideKind::NearestSide, 1},
        {"no_kv_ETRS89NO_NGO48_TIN.json", piecewise::kit::OutsideKind::Default, 5},
        {"no_kv_ETRS89NO_NGO48_TIN.json", piecewise::kit::OutsideKind::None, 11},
    };
    for (const Case& c : cases) {
        piecewise::kit::TriangulationOptions options;
        options.outside = c.outside;
        const Model model = piecewise::kit::ImportTriangulationFile(DataFile(c.file), options);
        const std::vector<double> points = HardPoints(model.XForm(), c.pieceStep, 3);
        const std::string label = std::string(c.file) + " outside " + std::to_string(static_cast<int>(c.outside));
        const int32_t tolerated = ExpectSameMapping(model, points, label);
        if (c.outside != piecewise::kit::OutsideKind::NearestSide) {
            EXPECT_GT(tolerated, 0) << label << ": no point reached the hull tolerance";
        }
    }
}

TEST(ModelIndex, MapsFittedModelsAsTheClassDoes)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1000.0);
    std::vector<piecewise::kit::PointPair> pairs;
    for (int32_t k = 0; k < 300; ++k) {
        const double x = unit(random), y = unit(random);
        pairs.push_back({{x, y}, {x * 1.01 + 0.001 * y * y, y - 0.0005 * x * y + 7}});
    }
    for (piecewise::kit::OutsideKind outside :
         {piecewise::kit::OutsideKind::Default, piecewise::kit::OutsideKind::None,
          piecewise::kit::OutsideKind::NearestSide, piecewise::kit::OutsideKind::NearestCentroid}) {
        piecewise::kit::FitOptions options;
        options.outside = outside;
        const Model fitted = piecewise::kit::Fit(pairs, options).model;
        const std::string label = "fit, outside " + std::to_string(static_cast<int>(outside));
        ExpectSameMapping(fitted, HardPoints(fitted.XForm(), 1, 9), label);
        const Model inverse = fitted.Inverse();
        ExpectSameMapping(inverse, HardPoints(inverse.XForm(), 1, 10), label + ", inverted");
    }
    const Model square = piecewise::kit::Fit(kittest::SquarePoints()).model;
    EXPECT_GT(ExpectSameMapping(square, HardPoints(square.XForm(), 1, 4), "square"), 0);
}

// Pieces whose vertices are NaN, infinite or near the largest double: the class's box rule
// decides where they reach, and the index must follow it without a cast out of range.
std::vector<pwtest::PieceSpec> OddPieces(const std::vector<double>& odd)
{
    const pwtest::Affine shift{1, 0, 5, 0, 1, -5};
    const pwtest::Affine scale{2, 0, 0, 0, 2, 0};
    return {
        {pwtest::kIdentity, {}, {}},
        {shift, odd, odd},
        {scale, pwtest::Rectangle(0, 0, 10, 10), pwtest::Rectangle(0, 0, 20, 20)},
        {shift, pwtest::Rectangle(5, 5, 30, 30), pwtest::Rectangle(10, 0, 35, 25)},
    };
}

struct OddCase {
    const char* name;
    std::vector<double> vertices;
};

const std::vector<OddCase>& OddCases()
{
    static const std::vector<OddCase> cases = {
        {"NaN first vertex", {kNaN, 0, 10, 0, 10, 10, 0, 10}},
        {"NaN later vertex", {0, 0, 10, kNaN, 10, 10, 0, 10}},
        {"all NaN", {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
        {"infinite vertex", {0, 0, kInf, 0, 10, 10}},
        {"minus infinite vertex", {-kInf, -kInf, 10, 0, 10, 10}},
        {"huge vertices", {-1e300, -1e300, 1e300, -1e300, 1e300, 1e300, -1e300, 1e300}},
        {"largest doubles", {-DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX}},
        {"tiny triangle", {1e-300, 1e-300, 2e-300, 1e-300, 1e-300, 2e-300}},
    };
    return cases;
}

TEST(ModelIndex, MapsModelsWithNonFiniteOrHugeVerticesAsTheClassDoes)
{
    for (const OddCase& c : OddCases()) {
        const Model model(pwtest::NewModel(OddPieces(c.vertices)));
        ExpectSameMapping(model, HardPoints(model.XForm(), 1, 2), c.name);
    }
}

// A piece that takes a point and gives it no value: the point keeps that piece's NaN, as in the
// class, rather than going on to piece 0 or to a piece near it.
TEST(ModelIndex, APointThatAPieceTakesKeepsThatPiecesImageEvenWithoutValue)
{
    const pwtest::Affine none{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    const Model model(
        pwtest::NewModel({{pwtest::kIdentity, {}, {}},
                          {none, pwtest::Rectangle(0, 0, 10, 10), pwtest::Rectangle(0, 0, 10, 10)},
                          {pwtest::kScale, pwtest::Rectangle(10, 0, 20, 10), pwtest::Rectangle(21, -1, 41, 19)}}));
    std::vector<double> xy{5, 5, 10, 5, 30, 30};
    model.Map(xy);
    EXPECT_TRUE(std::isnan(xy[0]) && std::isnan(xy[1]) && std::isnan(xy[2]) && std::isnan(xy[3]));
    EXPECT_EQ(xy[4], 30);
    EXPECT_EQ(xy[5], 30);
    ExpectSameMapping(model, HardPoints(model.XForm(), 1, 6), "a piece without value");
}

// Such models come from valid model files too; they load and map, and a failure would be the
// kit's own Error, never a library's internal text.
TEST(ModelIndex, ModelFilesWithNonFiniteOrHugeVerticesLoadAndMap)
{
    pwtest::TempFolder folder;
    for (const OddCase& c : OddCases()) {
        const std::string path = folder / "odd.pwm";
        Model(pwtest::NewModel(OddPieces(c.vertices))).Store(path);
        const Model loaded = Model::Load(path);
        std::vector<double> xy{1, 1, 20, 20, 29, 29, 100, -100, kNaN, 3};
        const std::vector<double> points = xy;
        EXPECT_EQ(kittest::ErrorOf([&] { loaded.Map(xy); }), "(no error)") << c.name;
        ExpectSameMapping(loaded, points, std::string(c.name) + " from a file");
    }
}

// The index without its tolerance, as the warp's transformer maps: every point through the
// transform the class's own Transform gives it, with the same bits, in calls of a few points, of
// all of them and of one point.
void ExpectSameAsTheClass(const PiecewiseXForm& xform, const std::vector<double>& input, const std::string& label)
{
    Mapped expected{input, {}};
    expected.via = TransformsOf(input, [&] {
        Jerr_ErrorReport* report = nullptr;
        xform.Transform(static_cast<int32_t>(input.size() / 2), expected.xy.data(), nullptr, &report);
        EXPECT_EQ(report, nullptr);
        jerr_DeleteErrorReportEx(&report);
    });
    const piecewise::kit::HullTolerantMapping index(xform);
    for (size_t call : {kSmallCall, input.size() / 2}) {
        Mapped actual{input, {}};
        for (size_t start = 0; start < input.size(); start += 2 * call) {
            const size_t end = std::min(input.size(), start + 2 * call);
            const std::vector<double> part(input.begin() + static_cast<ptrdiff_t>(start),
                                           input.begin() + static_cast<ptrdiff_t>(end));
            double* into = actual.xy.data() + start;
            const std::vector<const jxfr_XForm*> via =
                TransformsOf(part, [&] { index.MapByRegions(static_cast<int32_t>((end - start) / 2), into); });
            actual.via.insert(actual.via.end(), via.begin(), via.end());
        }
        int32_t differing = 0;
        for (size_t j = 0; j < input.size() / 2; ++j) {
            const bool same = expected.via[j] == actual.via[j] && SameBits(expected.xy[2 * j], actual.xy[2 * j]) &&
                              SameBits(expected.xy[2 * j + 1], actual.xy[2 * j + 1]);
            if (!same && ++differing <= 5) {
                ADD_FAILURE() << label << ", calls of " << call << ": point " << j << " (" << input[2 * j] << ", "
                              << input[2 * j + 1] << ") maps to (" << actual.xy[2 * j] << ", " << actual.xy[2 * j + 1]
                              << ") instead of (" << expected.xy[2 * j] << ", " << expected.xy[2 * j + 1] << ")";
            }
        }
        EXPECT_EQ(differing, 0) << label << ", calls of " << call;
    }
    // One point at a time, as the warp's single pixels go.
    for (size_t j = 0; j < input.size() / 2; j += 13) {
        const std::vector<double> point{input[2 * j], input[2 * j + 1]};
        std::vector<double> one = point;
        const std::vector<const jxfr_XForm*> via = TransformsOf(point, [&] { index.MapByRegions(1, one.data()); });
        EXPECT_TRUE(via[0] == expected.via[j] && SameBits(one[0], expected.xy[2 * j]) &&
                    SameBits(one[1], expected.xy[2 * j + 1]))
            << label << ": point " << j << " alone";
    }
}

TEST(ModelIndex, WithoutTheToleranceMapsEveryPointAsTheClassDoes)
{
    struct Case {
        const char* file;
        piecewise::kit::OutsideKind outside;
        int32_t pieceStep;
    };
    const Case cases[] = {
        {"fi_nls_ykj_etrs35fin.json", piecewise::kit::OutsideKind::Default, 1},
        {"fi_nls_ykj_etrs35fin.json", piecewise::kit::OutsideKind::None, 1},
        {"no_kv_ETRS89NO_NGO48_TIN.json", piecewise::kit::OutsideKind::Default, 5},
    };
    for (const Case& c : cases) {
        piecewise::kit::TriangulationOptions options;
        options.outside = c.outside;
        const Model model = piecewise::kit::ImportTriangulationFile(DataFile(c.file), options);
        ExpectSameAsTheClass(model.XForm(), HardPoints(model.XForm(), c.pieceStep, 3),
                             std::string(c.file) + " outside " + std::to_string(static_cast<int>(c.outside)));
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1000.0);
    std::vector<piecewise::kit::PointPair> pairs;
    for (int32_t k = 0; k < 300; ++k) {
        const double x = unit(random), y = unit(random);
        pairs.push_back({{x, y}, {x * 1.01 + 0.001 * y * y, y - 0.0005 * x * y + 7}});
    }
    piecewise::kit::FitOptions options;
    options.outside = piecewise::kit::OutsideKind::None;
    const Model fitted = piecewise::kit::Fit(pairs, options).model;
    const Model inverse = fitted.Inverse();
    ExpectSameAsTheClass(fitted.XForm(), HardPoints(fitted.XForm(), 1, 9), "fit");
    ExpectSameAsTheClass(inverse.XForm(), HardPoints(inverse.XForm(), 1, 10), "fit, inverted");
    for (const OddCase& c : OddCases()) {
        const Model model(pwtest::NewModel(OddPieces(c.vertices)));
        ExpectSameAsTheClass(model.XForm(), HardPoints(model.XForm(), 1, 2), c.name);
    }
}

TEST(ModelIndex, IsRebuiltWhenTheModelChanges)
{
    Model model(pwtest::NewModel(pwtest::kThreePieces));
    std::vector<double> xy{5, 5, 15, 5, 50, 50};
    const std::vector<double> points = xy;
    model.Map(xy); // the index is made here
    EXPECT_EQ(xy, (std::vector<double>{10.5, 7.75, 5, 5, 101, 99}));

    // Another model through the class object: the kept index must not be used for it.
    model.XForm() =
        pwtest::MakeModel({{pwtest::kIdentity, {}, {}},
                           {pwtest::kScale, pwtest::Rectangle(40, 40, 60, 60), pwtest::Rectangle(81, 79, 121, 119)}});
    xy = points;
    model.Map(xy);
    EXPECT_EQ(xy, (std::vector<double>{5, 5, 15, 5, 101, 99}));

    // Invert swaps the two ways, the indexes with them.
    xy = {101, 99, 7, 7};
    model.MapInverse(xy);
    EXPECT_EQ(xy, (std::vector<double>{50, 50, 7, 7}));
    model.Invert();
    xy = {101, 99, 7, 7};
    model.Map(xy);
    EXPECT_EQ(xy, (std::vector<double>{50, 50, 7, 7}));
    xy = {50, 50};
    model.MapInverse(xy);
    EXPECT_EQ(xy, (std::vector<double>{101, 99}));

    // Assigned another model, then a copy: each maps as its own pieces say.
    Model other(pwtest::NewModel(pwtest::kThreePieces));
    other.Map(xy);
    model = other;
    xy = points;
    model.Map(xy);
    EXPECT_EQ(xy, (std::vector<double>{10.5, 7.75, 5, 5, 101, 99}));
    const Model copy(model);
    xy = points;
    copy.Map(xy);
    EXPECT_EQ(xy, (std::vector<double>{10.5, 7.75, 5, 5, 101, 99}));
}

} // namespace
