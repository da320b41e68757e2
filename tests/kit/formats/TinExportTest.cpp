// Writing models as triangulation files through the kit: shared corners, and the refusal of each
// kind of model whose answers a triangulation file cannot give.
#include <gtest/gtest.h>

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

} // namespace
