/*
 * Refines a Delaunay mesh until linear interpolation over its triangles follows a thin-plate
 * spline. The mesh starts from the control points and the extent's corners; each pass then samples
 * the faces not yet measured, files those that are good enough, and adds one vertex for each of
 * the others. The loop ends when a pass finds no new face. Mesh vertices carry their index into
 * the result's vertex list, which links the triangulation to the targets, so the two must grow
 * together.
 */
#include "fit/SplineRefinement.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "fit/DelaunayMesh.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/NumberText.h"

namespace piecewise::kit {

namespace {

using mesh::Delaunay;
using mesh::Kernel;

// Inner and edge points of the barycentric grid of step 1/6 (the corners are exact).
constexpr int kSteps = 6;
// With a tolerance of 0.5 a face passes when its samples are within 0.4, which leaves 0.1 for what
// lies between them.
constexpr double kGoal = 0.8; // of the tolerance, for the error between samples

// A face is remembered by its vertex numbers and not by its handle, because an insertion removes
// faces and may reuse their storage, while a vertex keeps its number.
struct FaceKey {
    Triangle t;
    bool operator==(const FaceKey& other) const { return t == other.t; }
};
struct FaceKeyHash {
    size_t operator()(const FaceKey& k) const
    {
        // The numbers are mixed in turn, so their order counts and keys must already be sorted.
        // The last shift folds high bits into the low ones, which a table may use to choose a
        // bucket.
        uint64_t h = static_cast<uint32_t>(k.t[0]);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.t[1]);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.t[2]);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Sorting makes the key independent of the corner a face starts with: 7 2 5 and 5 7 2 both give 2
// 5 7.
FaceKey KeyOf(Delaunay::Face_handle face)
{
    Triangle t{face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()};
    std::sort(t.begin(), t.end());
    return {t};
}

// Steps i and j leave k for the third corner, so the weights add up to 1: i = 1 and j = 2 give
// 1/6, 1/3 and 1/2. A step of 0 gives a weight of exactly 0.0, which RefineSpline relies on to
// tell that a sample lies on an edge.
std::vector<std::array<double, 3>> SampleWeights()
{
    std::vector<std::array<double, 3>> weights;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; i + j <= kSteps; ++j) {
            int k = kSteps - i - j;
            if (i == kSteps || j == kSteps || k == kSteps) {
                continue;
            }
            weights.push_back({i / double(kSteps), j / double(kSteps), k / double(kSteps)});
        }
    }
    return weights;
}

} // namespace

double Box::Diagonal() const
{
    return std::hypot(maxX - minX, maxY - minY);
}

RefinedMesh RefineSpline(const ThinPlateSpline& spline, const std::vector<PointPair>& controls, const Box& extent,
                         double tolerance, size_t maxVertices)
{
    RefinedMesh result;
    Delaunay mesh;
    // The sources must be distinct. Inserting one again would return the vertex already there and
    // give it a second number, leaving the first entry without a vertex.
    for (const PointPair& pair : controls) {
        Delaunay::Vertex_handle v = mesh.insert(Kernel::Point_2(pair.source.x, pair.source.y));
        v->info() = static_cast<int32_t>(result.vertices.size());
        result.vertices.push_back(pair);
    }
    std::vector<Point> corners{
        {extent.minX, extent.minY}, {extent.maxX, extent.minY}, {extent.maxX, extent.maxY}, {extent.minX, extent.maxY}};
    std::vector<Point> values;
    spline.EvaluateMany(corners, values);
    for (size_t k = 0; k < corners.size(); ++k) {
        Delaunay::Locate_type type;
        int index = 0;
        mesh.locate(Kernel::Point_2(corners[k].x, corners[k].y), type, index);
        // A corner that falls on a control point is left out, so the point keeps its own number
        // and its exact target.
        if (type == Delaunay::VERTEX) {
            continue;
        }
        Delaunay::Vertex_handle v = mesh.insert(Kernel::Point_2(corners[k].x, corners[k].y));
        v->info() = static_cast<int32_t>(result.vertices.size());
        result.vertices.push_back({corners[k], values[k]});
    }

    const std::vector<std::array<double, 3>> weights = SampleWeights();
    const double goal = kGoal * tolerance;
    // A triangle this small is not split further: the spline is as good as linear there.
    const double smallest = 1e-9 * extent.Diagonal();
    // Faces that are finished, with their largest sampled error; `failed` holds those already sent
    // to be split once.
    std::unordered_map<FaceKey, double, FaceKeyHash> checked;
    std::unordered_set<FaceKey, FaceKeyHash> failed;
    std::vector<Delaunay::Face_handle> pending;
    std::vector<Point> samples, sampled;
    for (;;) {
        pending.clear();
        samples.clear();
        for (auto face = mesh.finite_faces_begin(); face != mesh.finite_faces_end(); ++face) {
            // A face with the same three vertices as before has the same error, so only faces that
            // the last insertions made are measured.
            if (checked.count(KeyOf(face)) != 0) {
                continue;
            }
            pending.push_back(face);
            for (const auto& w : weights) {
                Point s{};
                for (int c = 0; c < 3; ++c) {
                    const Point& p = result.vertices[face->vertex(c)->info()].source;
                    s.x += w[c] * p.x;
                    s.y += w[c] * p.y;
                }
                samples.push_back(s);
            }
        }
        if (pending.empty()) {
            break;
        }
        // All samples of the pass go in one batch, which lets the spline share them among threads.
        // Sample s of pending face f is at f * 25 + s, so sample 3 of face 2 is at 53.
        spline.EvaluateMany(samples, sampled);
        std::vector<PointPair> splits;
        std::vector<Point> hullSplits, hullValues;
        for (size_t f = 0; f < pending.size(); ++f) {
            // These pointers stay valid because the vertex list does not grow until every pending
            // face has been judged.
            const PointPair* corner[3];
            for (int c = 0; c < 3; ++c) {
                corner[c] = &result.vertices[pending[f]->vertex(c)->info()];
            }
            double worst = 0.0;
            size_t worstSample = 0;
            std::array<double, 3> worstOnHullEdge{0.0, 0.0, 0.0}; // by the corner the edge faces
            for (size_t s = 0; s < weights.size(); ++s) {
                const auto& w = weights[s];
                double x = w[0] * corner[0]->target.x + w[1] * corner[1]->target.x + w[2] * corner[2]->target.x;
                double y = w[0] * corner[0]->target.y + w[1] * corner[1]->target.y + w[2] * corner[2]->target.y;
                const Point& exact = sampled[f * weights.size() + s];
                double d = std::hypot(x - exact.x, y - exact.y);
                if (!(d <= worst)) {
                    worst = d;
                    worstSample = s;
                }
                for (int c = 0; c < 3; ++c) {
                    // A zero weight puts the sample on the edge facing corner c, and an infinite
                    // neighbour across that edge makes it part of the hull.
                    if (w[c] == 0.0 && mesh.is_infinite(pending[f]->neighbor(c))) {
                        worstOnHullEdge[c] = std::max(worstOnHullEdge[c], d);
                    }
                }
            }
            double longest = 0.0;
            for (int c = 0; c < 3; ++c) {
                const Point& a = corner[c]->source;
                const Point& b = corner[(c + 1) % 3]->source;
                longest = std::max(longest, std::hypot(a.x - b.x, a.y - b.y));
            }
            FaceKey key = KeyOf(pending[f]);
            // A face that a split left as it was would come back forever: it stays as it is.
            if (worst <= goal || longest <= smallest || !failed.insert(key).second) {
                checked.emplace(key, worst);
                continue;
            }
            // An edge of the hull cannot be flipped away: points put near it, or on it up to
            // rounding, would leave ever thinner slivers beside it. So a hull edge that strays
            // from the spline is split first, at its middle, which lies on it exactly when it
            // runs along an axis, as the extent's sides do.
            bool onHull = false;
            for (int c = 0; c < 3 && !onHull; ++c) {
                if (worstOnHullEdge[c] > goal) {
                    const Point& a = corner[(c + 1) % 3]->source;
                    const Point& b = corner[(c + 2) % 3]->source;
                    hullSplits.push_back({0.5 * (a.x + b.x), 0.5 * (a.y + b.y)});
                    onHull = true;
                }
            }
            if (!onHull) {
                size_t at = f * weights.size() + worstSample;
                splits.push_back({samples[at], sampled[at]});
            }
        }
        spline.EvaluateMany(hullSplits, hullValues);
        for (size_t k = 0; k < hullSplits.size(); ++k) {
            splits.push_back({hullSplits[k], hullValues[k]});
        }
        // Checked before anything is inserted. Splits that will turn out to fall on an existing
        // vertex are counted too.
        if (result.vertices.size() + splits.size() > maxVertices) {
            throw Error("the spline needs more than " + std::to_string(maxVertices) + " vertices to be within " +
                        ShortestText(tolerance) + "; give a larger --tolerance");
        }
        for (const PointPair& split : splits) {
            Delaunay::Locate_type type;
            int index = 0;
            mesh.locate(Kernel::Point_2(split.source.x, split.source.y), type, index);
            // Two faces can choose the same point on the edge they share. The second finds a
            // vertex there and is dropped, which keeps vertex numbers and list in step.
            if (type == Delaunay::VERTEX) {
                continue;
            }
            Delaunay::Vertex_handle v = mesh.insert(Kernel::Point_2(split.source.x, split.source.y));
            v->info() = static_cast<int32_t>(result.vertices.size());
            result.vertices.push_back(split);
        }
    }

    result.triangles.reserve(mesh.number_of_faces());
    for (auto face = mesh.finite_faces_begin(); face != mesh.finite_faces_end(); ++face) {
        Triangle t{face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()};
        // Rotated and not sorted, so the triangle keeps its turning direction: 7 2 5 becomes 2 5
        // 7, and 7 5 2 becomes 2 7 5. With the sort below, the output does not depend on the order
        // in which the mesh lists its faces.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        result.triangles.push_back(t);
        // The lookup cannot miss, as the loop above ends only when every finite face has been
        // filed.
        result.achieved = std::max(result.achieved, checked.at(KeyOf(face)));
    }
    std::sort(result.triangles.begin(), result.triangles.end());
    // Counts only the samples on the final triangles, 200 for 8 of them, not those spent on faces
    // that were split.
    result.samples = static_cast<int64_t>(result.triangles.size() * weights.size());
    return result;
}

} // namespace piecewise::kit
