// Writing models as triangulation files through the kit: shared corners, and the refusal of each
// kind of model whose answers a triangulation file cannot give.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Export.h"
#include "piecewise/kit/Import.h"
#include "support/HostFixture.h"
#include "support/Models.h"

namespace {

using piecewise::kit::Model;
using piecewise::kit::TinExportOptions;
using pwtest::PieceSpec;

class KitTinExport : public pwtest::HostFixture {};

TinExportOptions Dropping()
{
    TinExportOptions options;
    options.dropDefault = true;
    return options;
}

std::string RefusalOf(const Model& model)
{
    try {
        piecewise::kit::ToTriangulation(model, Dropping());
    } catch (const piecewise::kit::Error& e) {
        return e.what();
    }
    return "written";
}

TEST_F(KitTinExport, TwoTrianglesShareTheirEdgesCornersAndImportBack)
{
    // A unit square split along its diagonal, both halves by the same shear: four corners.
    const pwtest::Affine shear{1.0, 0.5, 3.0, -0.25, 1.0, 4.0};
    Model model(pwtest::NewModel({{pwtest::kIdentity, {}, {}},
                                  {shear, {0, 0, 10, 0, 10, 10}, {3, 4, 13, 1.5, 18, 11.5}},
                                  {shear, {0, 0, 10, 10, 0, 10}, {3, 4, 18, 11.5, 8, 14}}}));
    model.SetCrs({"EPSG:3067", "EPSG:3067"});
    piecewise::kit::TinExport written = piecewise::kit::ToTriangulation(model, Dropping());
    EXPECT_EQ(written.vertices, 4);
    EXPECT_EQ(written.triangles, 2);
    EXPECT_EQ(written.fallback, "");
    ASSERT_EQ(written.notes.size(), 1u);
    EXPECT_EQ(written.notes[0], "piece 0 (affine) left out: points outside the triangles have no image in the file");
    EXPECT_NE(written.json.find("\"format_version\":\"1.0\""), std::string::npos);
    EXPECT_NE(written.json.find("\"vertices\":[[0.0,0.0,3.0,4.0],[10.0,0.0,13.0,1.5],[10.0,10.0,18.0,11.5],"
                                "[0.0,10.0,8.0,14.0]],\"triangles\":[[0,1,2],[0,2,3]]"),
              std::string::npos)
        << written.json;
    Model back = piecewise::kit::ImportTriangulationText(written.json, "written");
    std::vector<double> xy{2, 1, 3, 9};
    back.Map(xy);
    EXPECT_DOUBLE_EQ(xy[0], 2 + 0.5 + 3);
    EXPECT_DOUBLE_EQ(xy[1], -0.5 + 1 + 4);
    EXPECT_DOUBLE_EQ(xy[2], 3 + 4.5 + 3);
    EXPECT_DOUBLE_EQ(xy[3], -0.75 + 9 + 4);
    EXPECT_EQ(back.Crs().input, "EPSG:3067");

    // Without leave to drop piece 0 the same model is refused.
    EXPECT_THROW(piecewise::kit::ToTriangulation(model), piecewise::kit::Error);
}

TEST_F(KitTinExport, RefusesPiecesThatAreNotTrianglesWithAffinesAndOverlaps)
{
    struct Case {
        const char* name;
        std::vector<PieceSpec> pieces;
        const char* message;
    };
    const std::vector<Case> cases{
        {"a square",
         {{pwtest::kIdentity, {}, {}},
          {pwtest::kIdentity, pwtest::Rectangle(0, 0, 1, 1), pwtest::Rectangle(0, 0, 1, 1)}},
         "piece 1 is not a triangle (its region has 4 corners): a triangulation file holds triangles with affines "
         "only"},
        {"an affine that misses its image",
         {{pwtest::kIdentity, {}, {}}, {pwtest::kScale, {0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}}},
         "piece 1: its affine carries corner 1 to (1, -1), not to its image (0, 0): a triangulation file "
         "interpolates between the corners' images, so it would not give the model's answers"},
        {"overlapping triangles",
         {{pwtest::kIdentity, {}, {}},
          {pwtest::kIdentity, {0, 0, 4, 0, 0, 4}, {0, 0, 4, 0, 0, 4}},
          {pwtest::kIdentity, {1, 1, 5, 1, 1, 5}, {1, 1, 5, 1, 1, 5}}},
         "piece 1 and piece 2 overlap: a triangulation file takes each point in one triangle only"},
        {"no triangles", {{pwtest::kIdentity, {}, {}}}, "the model has no triangles to write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model(pwtest::NewModel(c.pieces));
        EXPECT_EQ(RefusalOf(model).substr(0, std::string(c.message).size()), c.message);
    }
}

TEST_F(KitTinExport, RefusesAProjectivePiece)
{
    pwtest::PieceSet set =
        pwtest::MakePieces({{pwtest::kIdentity, {}, {}}, {pwtest::kIdentity, {0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}}});
    const double projective[9] = {1, 0, 0, 0, 1, 0, 0.01, 0, 1};
    Jerr_ErrorReport* report = nullptr;
    set.xformObjects[1].reset(jxfr_ProjectiveCreate(projective, &report));
    ASSERT_EQ(report, nullptr);
    set.xforms[1] = set.xformObjects[1].get();
    Model model(std::make_unique<PiecewiseXForm>(set.Count(), set.XForms(), set.Sources(), set.Destinations()));
    EXPECT_EQ(RefusalOf(model), "piece 1 is projective, not an affine: a triangulation file holds triangles with "
                                "affines only");
}

// Pieces beyond the triangles are taken for nearest-centroid's, whose answers the file's fallback
// gives, only where they lie as that outside does: in the cell of points nearest the centroid of
// a triangle with their affine, or in the thin band along a side of such a triangle. Two
// triangles, the first kept as it is, the second bent up at (10, 10); centroids (10/3, 10/3) and
// (20/3, 20/3).
TEST_F(KitTinExport, PiecesBeyondTheTrianglesAreNearestCentroidsOnlyWhereTheyLieAsItsDo)
{
    const pwtest::Affine bend{1.1, 0.1, -1.0, 0.1, 1.1, -1.0};
    const PieceSpec first{pwtest::kIdentity, {0, 0, 10, 0, 0, 10}, {0, 0, 10, 0, 0, 10}};
    const PieceSpec second{bend, {10, 0, 10, 10, 0, 10}, {10, 0, 11, 11, 0, 10}};
    auto same = [](const std::vector<double>& ring) { return ring; };
    auto beyond = [&](const pwtest::Affine& a, const std::vector<double>& ring) {
        std::vector<double> image;
        for (size_t k = 0; k + 1 < ring.size(); k += 2) {
            image.push_back(a[0] * ring[k] + a[1] * ring[k + 1] + a[2]);
            image.push_back(a[3] * ring[k] + a[4] * ring[k + 1] + a[5]);
        }
        return PieceSpec{a, ring, image};
    };
    const PieceSpec zero{pwtest::kIdentity, {}, {}};
    const PieceSpec nearFirst = beyond(pwtest::kIdentity, pwtest::Rectangle(-5, -5, -1, -1));
    // A sliver below the first triangle's side from (0, 0) to (10, 0), as the band is where the
    // corner directions of a short side meet: before the cells, and a triangle itself.
    const PieceSpec sliver = beyond(pwtest::kIdentity, {0, 0, 10, 0, 5, -1e-5});

    struct Written {
        const char* name;
        std::vector<PieceSpec> pieces;
        int64_t triangles;
        const char* fallback;
    };
    const std::vector<Written> written{
        {"a cell of its own triangle", {zero, first, second, nearFirst}, 2, "nearest_centroid"},
        {"a sliver along a side first, then a cell", {zero, first, second, sliver, nearFirst}, 2, "nearest_centroid"},
        // A sliver with no ring beyond after it is a triangle: the model's outside is piece 0.
        {"a sliver alone", {zero, first, second, sliver}, 3, ""},
        // Before any piece beyond, a triangle of a shared affine that is no sliver is a triangle.
        {"a third triangle with the first's affine",
         {zero, first, second, {pwtest::kIdentity, {0, 0, 0, 10, -10, 5}, same({0, 0, 0, 10, -10, 5})}},
         3,
         ""},
    };
    for (const Written& w : written) {
        SCOPED_TRACE(w.name);
        piecewise::kit::TinExport tin = piecewise::kit::ToTriangulation(Model(pwtest::NewModel(w.pieces)), Dropping());
        EXPECT_EQ(tin.triangles, w.triangles);
        EXPECT_EQ(tin.fallback, w.fallback);
    }

    struct Refused {
        const char* name;
        std::vector<PieceSpec> pieces;
        const char* message;
    };
    const std::vector<Refused> refused{
        {"the first's affine where the second's centroid is nearest",
         {zero, first, second, beyond(pwtest::kIdentity, pwtest::Rectangle(12, 12, 15, 15))},
         "piece 3 carries the affine of piece 1 beyond the triangles, but not only where that triangle's centroid is "
         "the nearest: a triangulation file's nearest_centroid would map some of its points with another triangle's "
         "affine"},
        {"the first's affine over both cells",
         {zero, first, second, beyond(pwtest::kIdentity, pwtest::Rectangle(-5, 4, -1, 20))},
         "piece 3 carries the affine of piece 1 beyond the triangles, but not only where"},
        {"a ring that is not convex",
         {zero, first, second, beyond(pwtest::kIdentity, {-9, -9, -1, -9, -1, -5, -5, -5, -5, -1, -9, -1})},
         "piece 3 carries the affine of piece 1 beyond the triangles over a ring that is not convex"},
        {"a triangle of its own affine after a cell",
         {zero, first, second, nearFirst, beyond(pwtest::kScale, {20, 0, 30, 0, 20, 10})},
         "piece 4 follows pieces beyond the triangles but carries the affine of none of the triangles"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(RefusalOf(Model(pwtest::NewModel(r.pieces))).substr(0, std::string(r.message).size()), r.message);
    }
}

// Where a triangulation's boundary turns inward at a side short beside its diagonal, the corner
// directions of that side meet within nearest-centroid's band, so that the first piece beyond is
// itself a triangle. Written as a fourth triangle, its centroid would take the points above the
// notch that the model gives the third triangle's affine.
TEST_F(KitTinExport, ANotchedTriangulationImportedWithNearestCentroidWritesItsOwnTriangles)
{
    const std::string notched = R"({"file_type":"triangulation_file","format_version":"1.1",
        "fallback_strategy":"nearest_centroid","transformed_components":["horizontal"],
        "vertices_columns":["source_x","source_y","target_x","target_y"],
        "triangles_columns":["idx_vertex1","idx_vertex2","idx_vertex3"],
        "vertices":[[0,0,100,200],[1e-7,0,100.0000001,200],[-5,5,94.9,205.2],[5,5,105.3,204.9],[0,-5,100.2,194.8]],
        "triangles":[[4,1,0],[4,0,2],[4,3,1]]})";
    Model model = piecewise::kit::ImportTriangulationText(notched, "notched", piecewise::kit::TriangulationOptions{});
    piecewise::kit::TinExport tin = piecewise::kit::ToTriangulation(model, Dropping()); // identity beyond the margin
    EXPECT_EQ(tin.triangles, 3);
    EXPECT_EQ(tin.fallback, "nearest_centroid");
    Model back = piecewise::kit::ImportTriangulationText(tin.json, "written", piecewise::kit::TriangulationOptions{});
    std::vector<double> expected{0.1, 3, -0.1, 3, 0, -7}, got = expected;
    model.Map(expected);
    back.Map(got);
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k], expected[k], 1e-9 * std::fabs(expected[k])) << k;
    }
}

} // namespace
