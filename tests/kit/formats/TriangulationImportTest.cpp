// Triangulation files imported as the tool imports them, with what was read and made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Import.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::DefaultKind;
using piecewise::kit::OutsideKind;

// Checks how the options of an import combine with the fallback named in the file, using one file
// that has a fallback and one that has none. For each combination the reported choices are
// compared first, and then a point beyond the triangles is mapped, so that the report is held
// against what the model does. The counts read from the fixture and the refusal of two options
// that contradict each other come last.
class KitTriangulationImport : public pwtest::HostFixture {};

TEST_F(KitTriangulationImport, ChoicesAsTheToolTakesThem)
{
    pwtest::TempFolder folder;
    const std::string fallback = pwtest::SourcePath("tests/fixtures/two-triangles.json");
    const std::string plain = folder / "plain.json";
    // A single triangle and no fallback_strategy, so whatever happens outside it comes from the
    // options alone.
    pwtest::WriteText(plain, R"({"file_type": "triangulation_file", "format_version": "1.0",
        "vertices_columns": ["source_x", "source_y", "target_x", "target_y"],
        "triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"],
        "vertices": [[0, 0, 10, 20], [10, 0, 20, 20], [0, 10, 10, 30]], "triangles": [[0, 1, 2]]})");
    struct Case {
        const char* what;
        std::string path;
        // A member left as {} is not the same as None: unset, the outside follows the file's
        // fallback if there is one. A kind given alone sends outside points through piece 0, even
        // when the file names a fallback.
        piecewise::kit::TriangulationOptions options;
        OutsideKind outside;
        DefaultKind pieceZero;
        int32_t outsidePieces;
        bool valueOutside;
    } cases[] = {
        {"the file's fallback", fallback, {}, OutsideKind::NearestSide, DefaultKind::None, 0, true},
        {"a kind means piece 0",
         fallback,
         {DefaultKind::Affine, {}, {}},
         OutsideKind::Default,
         DefaultKind::Affine,
         0,
         true},
        {"outside none", fallback, {{}, OutsideKind::None, {}}, OutsideKind::None, DefaultKind::None, 0, false},
        {"no fallback: no value", plain, {}, OutsideKind::None, DefaultKind::None, 0, false},
        {"no fallback, a kind",
         plain,
         {DefaultKind::Identity, {}, {}},
         OutsideKind::Default,
         DefaultKind::Identity,
         0,
         true},
    };
    for (const Case& c : cases) {
        piecewise::kit::TriangulationImport imported = piecewise::kit::ImportTriangulation(c.path, c.options);
        EXPECT_EQ(imported.outside, c.outside) << c.what;
        EXPECT_EQ(imported.pieceZero, c.pieceZero) << c.what;
        EXPECT_EQ(imported.outsidePieces, c.outsidePieces) << c.what;
        std::vector<double> outside{-5, -5}; // beyond the hull: nearest-side gives a value at any distance
        imported.model.Map(outside);
        // NaN marks a point without a value. Testing x is enough to tell the two outcomes apart.
        EXPECT_EQ(!std::isnan(outside[0]), c.valueOutside) << c.what;
    }
    piecewise::kit::TriangulationImport read = piecewise::kit::ImportTriangulation(fallback, {});
    EXPECT_EQ(read.vertices, 5);
    // This counts the triangles as the file lists them, the degenerate one included, so it is one
    // more than the pieces made from them.
    EXPECT_EQ(read.triangles, 3);
    EXPECT_EQ(read.model.PieceCount(), 1 + 2); // the degenerate triangle left out, with a note; nearest-side adds no pieces
    EXPECT_EQ(read.notes.size(), 1u);

    // The kind asks for points to go through piece 0 and None lets no point get there, so the
    // import refuses the pair instead of letting one option win.
    piecewise::kit::TriangulationOptions clash{DefaultKind::Affine, OutsideKind::None, {}};
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::ImportTriangulation(fallback, clash); }),
              "default has no use with outside none: no point goes through piece 0's transform");
}

} // namespace
