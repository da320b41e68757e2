// Inputs as an attacker or a careless user hands them in: deeply nested JSON, numbers at the ends
// of the double range, NaN, byte-order marks, coordinates too large to fit, vertices GeoJSON cannot
// hold, and the counts of one or none in messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/HostHandles.h"
#include "model/ModelFile.h"
#include "piecewise/kit/NumberText.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

// A triangulation file of one triangle; `extra` goes in as further members of the root object.
std::string TinText(const std::string& extra, const std::string& version = "\"1.0\"")
{
    // version is inserted as raw JSON, which is why the default brings its own quotes. extra must
    // be empty or end in a comma, and it comes before the standard members, so it may also hold a
    // second "vertices". The triangle itself maps by x + 100, y + 200.
    return "{\"file_type\": \"triangulation_file\", \"format_version\": " + version + ", " + extra +
           "\"vertices_columns\": [\"source_x\", \"source_y\", \"target_x\", \"target_y\"],"
           "\"triangles_columns\": [\"idx_vertex1\", \"idx_vertex2\", \"idx_vertex3\"],"
           "\"vertices\": [[0, 0, 100, 200], [10, 0, 110, 200], [0, 10, 100, 210]],"
           "\"triangles\": [[0, 1, 2]]}";
}

// A count of zero gives an empty string.
std::string Repeated(const std::string& piece, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += piece;
    }
    return text;
}

// Arrays nested `levels` deep: [[...[]...]].
std::string NestedArrays(int levels)
{
    // The innermost pair is empty, so two levels give [[]].
    return Repeated("[", levels) + Repeated("]", levels);
}

// Puts the nesting in different places: in a member the importer reads, in one it does not know,
// and in a second vertices array. Where a syntax error comes before the deep part, that error is
// the one reported. Brackets inside a string do not count as levels.
TEST(DeepJson, NestingBeyondTheLimitIsRefusedWithoutTouchingTheStack)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error; // null: imported
    };
    // With the root as level 1, arrays 99 deep end at level 100 and are accepted, while 100 of
    // them end at level 101 and are refused.
    const char* tooDeep = ": the JSON is nested deeper than 100 levels\n";
    // The root object is the first level, so a member holds at most 99 more.
    const Case cases[] = {
        {"format_version 100,000 arrays deep", TinText("", NestedArrays(100000)), tooDeep},
        {"objects 100,000 deep", TinText("\"x\": " + Repeated("{\"x\": ", 100000) + "0" + Repeated("}", 100000) + ","),
         tooDeep},
        {"a vertex row 100,000 deep", TinText("\"vertices\": [" + NestedArrays(100000) + "],"), tooDeep},
        {"one level too deep", TinText("\"x\": " + NestedArrays(100) + ","), tooDeep},
        {"a syntax error before the depth", "{\"file_type\": ,\"x\": " + NestedArrays(100000) + "}",
         ": not a JSON file\n"},
        {"as deep as allowed", TinText("\"x\": " + NestedArrays(99) + ","), nullptr},
        {"brackets inside a string", TinText("\"name\": \"" + Repeated("[{", 100000) + "\","), nullptr},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        tooltest::WriteText(folder / "t.json", c.text);
        RunResult run = RunTool({"import-tin", folder / "t.json", "-o", folder / "t.pwm"});
        // A successful import reports two pieces for one triangle, because piece 0 is counted
        // although it is none here.
        if (c.error == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
            EXPECT_EQ(run.out, "3 vertices, 1 triangle: 2 pieces (piece 0 none) written to " + folder / "t.pwm" + "\n")
                << c.name;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err, "pwxform: " + folder / "t.json" + c.error) << c.name;
    }
}

// Text from the file is quoted in messages cut to 60 characters with "..." after it, and a line
// break in it becomes a space, so that a message stays on one line.
TEST(DeepJson, ValuesInMessagesStayOneShortLine)
{
    struct Case {
        std::string version;
        std::string shown;
    };
    // The first case shows "[", 29 times "1," and a last "1", which is 1 + 58 + 1 = 60 characters.
    // A string is shown without its quotes, and the number 2 is refused just as an unknown string
    // is.
    const Case cases[] = {
        {"[" + Repeated("1,", 100000) + "1]", "[" + Repeated("1,", 29) + "1..."},
        {NestedArrays(99), Repeated("[", 60) + "..."},
        {"\"1.0\\n2.0\"", "1.0 2.0"},
        {"2", "2"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        tooltest::WriteText(folder / "t.json", TinText("", c.version));
        RunResult run = RunTool({"import-tin", folder / "t.json", "-o", folder / "t.pwm"});
        // No version in the list is a supported one, so each import fails whatever the rest of the
        // file holds.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "pwxform: " + folder / "t.json" + ": format_version " + c.shown +
                               " is not supported (1.0 and 1.1 are)\n");
    }
    tooltest::WriteText(folder / "t.json", TinText("\"fallback_strategy\": \"near\\nest" + Repeated("_", 100) + "\","));
    RunResult note = RunTool({"import-tin", folder / "t.json", "-o", folder / "t.pwm"});
    // Unlike an unknown version, an unknown fallback_strategy does not stop the import; it leaves
    // a note.
    EXPECT_EQ(note.exitCode, 0) << note.err;
    // "near est" is 8 characters with the line break turned into a space, and 52 underscores fill
    // up the 60.
    EXPECT_EQ(note.err, "pwxform: note: fallback_strategy \"near est" + Repeated("_", 52) +
                            "...\" is not known: points outside every triangle have no image\n");
}

// A number too small for a double is read as the nearest one, which may be zero with the sign
// kept. One too large is an error and does not become infinity.
TEST(NumberEnds, UnderflowIsTheNearestDoubleAndOverflowIsRefused)
{
    struct Case {
        std::string text;
        bool ok;
        double value;
    };
    const double smallest = std::numeric_limits<double>::denorm_min();
    // The exponent alone does not decide. A 1 with 400 zeros and e-800 is 1e-400 and gives zero;
    // 400 zeros after the point, then 1e+300, make 1e-101, an ordinary number; the same digits
    // with e+800 make 1e399, which overflows. Stray text after a number is refused even where the
    // number itself would underflow.
    const Case cases[] = {
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"+1e-400", true, 0.0},
        {"1e-320", true, 1e-320},
        {"2.4703282292062328e-324", true, smallest}, // just above half the smallest: rounds up to it
        {"2.4703282292062327e-324", true, 0.0},      // just below: rounds to zero
        {"-0.000000000000000000001e-310", true, -0.0},
        {"1" + std::string(400, '0') + "e-800", true, 0.0},
        {"0." + std::string(400, '0') + "1e+300", true, 1e-101},
        {"7e-99999999999999999999999", true, 0.0},
        {"1e400", false, 0.0},
        {"-1e400", false, 0.0},
        {"0." + std::string(400, '0') + "1e+800", false, 0.0},
        {"7e99999999999999999999999", false, 0.0},
        {"1e-400x", false, 0.0},
    };
    for (const Case& c : cases) {
        // No case expects 123, so a ParseNumber that returned true without storing a value would
        // be caught.
        double value = 123.0;
        EXPECT_EQ(piecewise::kit::ParseNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            // The comparison is exact, since the nearest double is what is asked for.
            EXPECT_EQ(value, c.value) << c.text;
            // -0.0 == 0.0 holds, so the check above cannot see a lost minus sign.
            EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
        }
    }
}

// A NaN can carry a sign bit, and some number formatting prints it as "-nan". Its text must be the
// same either way, while infinity keeps its sign.
TEST(NumberEnds, NanIsPrintedWithoutASign)
{
    EXPECT_EQ(piecewise::kit::ShortestText(-std::numeric_limits<double>::quiet_NaN()), "nan");
    // copysign sets the sign bit explicitly, so the test does not depend on what unary minus does
    // to a NaN.
    EXPECT_EQ(piecewise::kit::ShortestText(std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0)), "nan");
    EXPECT_EQ(piecewise::kit::ShortestText(-std::numeric_limits<double>::infinity()), "-inf");
}

// X = x + 1000, Y = y + 2000 everywhere.
const char* kShift = "0 0 1000 2000\n10 0 1010 2000\n0 10 1000 2010\n10 10 1010 2010\n";

// Gives each test its own folder with a fitted model m.pwm, which adds 1000 to x and 2000 to y.
// Since the model is a plain shift, the tests can state expected output as exact text.
class HardenedInputRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        tooltest::WriteText(folder / "g.txt", kShift);
        RunResult fit = RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // m.pwm.
        ASSERT_EQ(fit.exitCode, 0) << fit.err;
    }
    // googletest builds a new fixture object for each test, so files written by one test are not
    // there for the next.
    TempFolder folder;
};

// Takes the number rules to the command line: underflow and NaN are accepted as coordinates and in
// --affine, and overflow is refused in both.
TEST_F(HardenedInputRun, TransformAndWindowTakeUnderflowAndPrintNan)
{
    RunResult run = RunTool({"transform", "-m", folder / "m.pwm"}, "nan 1 a\n-nan 2 b\n1e-400 1e-320 c\n-1e-400 5 d\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // One NaN coordinate makes both results nan, because each output is computed from x and y
    // together. It is not an error and the run goes on. 1e-320 is not zero, but it vanishes when
    // added to 2000.
    EXPECT_EQ(run.out, "nan nan a\nnan nan b\n1000 2000 c\n1000 2005 d\n");
    RunResult overflow = RunTool({"transform", "-m", folder / "m.pwm"}, "1 1\n1e400 1\n");
    EXPECT_EQ(overflow.exitCode, 1);
    // The first line was mapped before the second was read, so its answer stays on stdout despite
    // the failure.
    EXPECT_EQ(overflow.out, "1001 2001\n");
    EXPECT_EQ(overflow.err, "pwxform: stdin line 2: expected \"x y [rest]\" with two numbers, got \"1e400 1\"\n");

    RunResult window =
        RunTool({"window", "-m", folder / "m.pwm", "--size", "1x1", "--affine", "1,1e-400,0.5,0,1,-1e-999"});
    EXPECT_EQ(window.exitCode, 0) << window.err;
    // The terms 1e-400 and -1e-999 become zero, which leaves x = 0.5 and y = 0 for pixel (0, 0).
    EXPECT_EQ(window.out, "0 0 1000.5 2000\n");
    RunResult refused = RunTool({"window", "-m", folder / "m.pwm", "--size", "1x1", "--affine", "1,1e400,0,0,1,0"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "pwxform: --affine \"1,1e400,0,0,1,0\": expected 6 comma-separated numbers\n");
}

// A leading UTF-8 byte-order mark must not change how a file is read, whichever of the accepted
// forms it has. The second half puts values other than 0 and 1 into the enable column.
TEST_F(HardenedInputRun, ControlPointFilesWithByteOrderMarksAndBadEnableValues)
{
    const std::string mark = "\xEF\xBB\xBF";
    // The same four points as kShift: sourceY is negative downwards, so 0,-10 is pixel (0, 10),
    // which goes to (1000, 2010).
    const std::string points = "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
                               "1000,2000,0,0,1,0,0,0\n1010,2000,10,0,1,0,0,0\n"
                               "1000,2010,0,-10,1,0,0,0\n1010,2010,10,-10,1,0,0,0\n";
    struct Case {
        const char* name;
        std::string text;
    };
    // All the cases are written to a file called g.points, plain text included, so it is the
    // content and not the name that tells the forms apart.
    const Case readable[] = {
        {"plain text", mark + kShift},
        {"plain text with a header", mark + "x y X Y\n" + kShift},
        {".points", mark + points},
        {".points with a CRS line", mark + "#CRS: EPSG:3067\n" + points},
        {"1e-400 for zero", mark + "1e-400 0 1000 2000\n10 0 1010 2000\n0 10 1000 2010\n10 10 1010 2010\n"},
    };
    for (const Case& c : readable) {
        tooltest::WriteText(folder / "g.points", c.text);
        RunResult fit = RunTool({"fit", folder / "g.points", "-o", folder / "bom.pwm"});
        ASSERT_EQ(fit.exitCode, 0) << c.name << ": " << fit.err;
        // m.pwm came from kShift without a mark, so "same" means that nothing was lost or misread
        // at the start of the file.
        EXPECT_EQ(RunTool({"compare", folder / "bom.pwm", folder / "m.pwm"}).out, "same\n") << c.name;
    }
    for (const char* enable : {"nan", "-nan", "inf", "-inf", "1e400"}) {
        std::string text = points;
        text.replace(text.find(",1,0,0,0\n1000,2010"), 2, std::string(",") + enable);
        tooltest::WriteText(folder / "e.points", text);
        RunResult fit = RunTool({"fit", folder / "e.points", "-o", folder / "e.pwm"});
        EXPECT_EQ(fit.exitCode, 1) << enable;
        EXPECT_EQ(fit.err, "pwxform: " + folder / "e.points" + " line 3: the enable column is not 0 or 1\n") << enable;
        EXPECT_FALSE(tooltest::Exists(folder / "e.pwm")) << enable;
    }
}

// The coordinates themselves are finite and can be read; it is the product of two differences that
// leaves the double range.
TEST_F(HardenedInputRun, FitRefusesCoordinatesWhoseAreasOverflow)
{
    struct Case {
        const char* text;
        const char* lines;
    };
    // In the first case the differences are about 1e299, so their products are near 1e598, far
    // above the largest double of about 1.8e308. The second overflows in the target alone and the
    // third in the source alone, with 1e200 * 1e200, so both sides have to be checked.
    const Case cases[] = {
        {"1e300 1e300 1e300 1e300\n1.1e300 1e300 1.2e300 1e300\n1e300 1.1e300 1e300 1.3e300\n"
         "1.05e300 1.05e300 1.02e300 1.1e300\n",
         "1, 2, 4"},
        {"0 0 0 0\n10 0 1e300 0\n0 10 0 1e300\n", "1, 2, 3"},
        {"0 0 0 0\n1e200 0 1 0\n0 1e200 0 1\n", "1, 2, 3"},
    };
    for (const Case& c : cases) {
        tooltest::WriteText(folder / "big.txt", c.text);
        RunResult fit = RunTool({"fit", folder / "big.txt", "-o", folder / "big.pwm"});
        EXPECT_EQ(fit.exitCode, 1) << c.text;
        EXPECT_EQ(fit.out, "") << c.text;
        EXPECT_EQ(fit.err, "pwxform: " + folder / "big.txt" +
                               ": the coordinates are too large to fit: the area of the triangle of lines " + c.lines +
                               " overflows\n");
        EXPECT_FALSE(tooltest::Exists(folder / "big.pwm")) << c.text;
    }
}

// A model of one affine piece whose triangle regions have the given corners.
void StoreTriangleModel(const std::string& path, const double source[6], const double destination[6])
{
    // Both pieces are the plain shift. It need not agree with the corners passed in, because the
    // GeoJSON tests look at the regions.
    const double shift[6] = {1, 0, 1000, 0, 1, 2000};
    Jerr_ErrorReport* report = nullptr;
    // The handles own the transforms and regions. get() leaves ownership with them, and model,
    // declared last, is destroyed before they are.
    piecewise::kit::XFormHandle fallback(jxfr_AffineCreate(shift, &report)), piece(jxfr_AffineCreate(shift, &report));
    piecewise::kit::RegionHandle from(jmos_RegionFromVertices(3, source, &report));
    piecewise::kit::RegionHandle to(jmos_RegionFromVertices(3, destination, &report));
    // In a helper, a failing ASSERT returns from the helper alone; the calling test goes on.
    ASSERT_EQ(report, nullptr);
    jxfr_XForm* xforms[2] = {fallback.get(), piece.get()};
    // Index 0 is piece 0, the fallback, which has no region; the null entries stand for that on
    // both sides.
    Jmos_Region* sources[2] = {nullptr, from.get()};
    Jmos_Region* destinations[2] = {nullptr, to.get()};
    PiecewiseXForm model(2, xforms, sources, destinations);
    ASSERT_EQ(model.PieceCount(), 2);
    piecewise::kit::StoreModel(model, path);
}

// Stores models with an infinite or NaN corner on one side and expects the export to name the
// piece, the side and the vertex, because JSON has no form for such numbers.
TEST_F(HardenedInputRun, GeoJsonRefusesVerticesThatAreNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double finite[6] = {0, 0, 10, 0, 0, 10};
    struct Case {
        double corners[6];
        // Says which side gets the corners of the case; the other side gets the finite triangle.
        bool destination;
        const char* error;
    };
    const Case cases[] = {
        {{0, 0, inf, 0, 0, 10},
         true,
         "piece 1: its destination region has a vertex at inf 0, which GeoJSON cannot hold"},
        {{0, 0, 10, 0, 0, -inf}, false, "piece 1: its source region has a vertex at 0 -inf, which GeoJSON cannot hold"},
        {{nan, 0, 10, 0, 0, 10},
         true,
         "piece 1: its destination region has a vertex at nan 0, which GeoJSON cannot hold"},
    };
    for (const Case& c : cases) {
        StoreTriangleModel(folder / "inf.pwm", c.destination ? finite : c.corners, c.destination ? c.corners : finite);
        RunResult run = RunTool({"export-geojson", folder / "inf.pwm"});
        EXPECT_EQ(run.exitCode, 1) << c.error;
        // Nothing may reach stdout before the vertices are checked, or a reader would be left with
        // half a document.
        EXPECT_EQ(run.out, "") << c.error;
        EXPECT_EQ(run.err, std::string("pwxform: ") + c.error + "\n");
        RunResult toFile = RunTool({"export-geojson", folder / "inf.pwm", "-o", folder / "inf.geojson"});
        EXPECT_EQ(toFile.exitCode, 1) << c.error;
        EXPECT_FALSE(tooltest::Exists(folder / "inf.geojson")) << c.error;
    }
    // The other side alone has nothing to refuse.
    StoreTriangleModel(folder / "inf.pwm", finite, cases[0].corners);
    // cases[0] has its infinite corner in the destination, so with --side source the export meets
    // only finite vertices.
    RunResult source = RunTool({"export-geojson", folder / "inf.pwm", "--side", "source"});
    EXPECT_EQ(source.exitCode, 0) << source.err;
    // The ring has four positions for three corners, since GeoJSON closes a polygon by repeating
    // the first.
    EXPECT_NE(source.out.find("[[0.0,0.0],[10.0,0.0],[0.0,10.0],[0.0,0.0]]"), std::string::npos) << source.out;
}

// Checks singular and plural in summaries, notes and errors by running commands that handle none,
// one or two of a thing.
TEST_F(HardenedInputRun, MessagesCountOneAndNoneInWords)
{
    // A file with no vertices and no triangles is still valid and imports as a model of piece 0
    // alone.
    const char* emptyTin = "{\"file_type\": \"triangulation_file\", \"format_version\": \"1.0\","
                           "\"vertices_columns\": [\"source_x\", \"source_y\", \"target_x\", \"target_y\"],"
                           "\"triangles_columns\": [\"idx_vertex1\", \"idx_vertex2\", \"idx_vertex3\"],"
                           "\"vertices\": [], \"triangles\": []}";
    tooltest::WriteText(folder / "empty.json", emptyTin);
    tooltest::WriteText(folder / "one.json", TinText(""));
    // The targets all have Y = 0, so the only triangle has an image without area.
    tooltest::WriteText(folder / "flat.txt", "0 0 0 0\n10 0 10 0\n0 10 5 0\n");
    tooltest::WriteText(folder / "three.txt", "0 0 0 0\n10 0 10 0\n0 10 0 10\n");
    tooltest::WriteText(folder / "single.txt", "0 0 0 0\n");
    // The first two lines agree in source and target, so the second is skipped with a note. Two
    // points are left, too few for a triangle.
    tooltest::WriteText(folder / "twice.txt", "0 0 0 0\n0 0 0 0\n10 0 10 0\n");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string firstOut; // the first line of stdout
        std::string err;
    };
    std::string out = folder / "o.pwm";
    // The order matters: the cases share o.pwm, and each invert reads what the import before it
    // wrote. That is why the empty file is imported again before the second invert, which expects
    // 1 piece.
    const Case cases[] = {
        {{"import-tin", folder / "empty.json", "-o", out},
         0,
         "0 vertices, 0 triangles: 1 piece (piece 0 none) written to " + out,
         ""},
        {{"import-tin", folder / "one.json", "-o", out},
         0,
         "3 vertices, 1 triangle: 2 pieces (piece 0 none) written to " + out,
         ""},
        {{"invert", folder / "o.pwm", "-o", folder / "i.pwm"},
         0,
         "inverse of " + out + " (2 pieces) written to " + folder / "i.pwm",
         ""},
        {{"import-tin", folder / "empty.json", "-o", out},
         0,
         "0 vertices, 0 triangles: 1 piece (piece 0 none) written to " + out,
         ""},
        {{"invert", folder / "o.pwm", "-o", folder / "i.pwm"},
         0,
         "inverse of " + out + " (1 piece) written to " + folder / "i.pwm",
         ""},
        {{"fit", folder / "flat.txt", "-o", out, "--outside", "default"},
         0,
         "3 control points, 2 pieces: piece 0 affine least squares, piece 1 an exact affine on a Delaunay triangle",
         "pwxform: warning: the image of the triangle of lines 1, 2, 3 has no area; its flat affine maps it, and an "
         "inverse leaves it out\n"},
        {{"fit", folder / "three.txt", "-o", out, "--outside", "default"},
         0,
         "3 control points, 2 pieces: piece 0 affine least squares, piece 1 an exact affine on a Delaunay triangle",
         ""},
        {{"fit", folder / "single.txt", "-o", out},
         1,
         "",
         "pwxform: " + folder / "single.txt" + ": 1 control point; a fit needs at least 2\n"},
        {{"fit", folder / "twice.txt", "-o", out},
         0,
         "2 control points, 1 piece: piece 0 helmert least squares, no exact affines on the Delaunay triangles",
         "pwxform: note: 1 repeated control point skipped\npwxform: note: 2 control points enclose no triangle: the "
         "model is piece 0 alone, a helmert through both\n"},
    };
    for (const Case& c : cases) {
        RunResult run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0] << " " << c.arguments[1] << ": " << run.err;
        // When stdout is empty, find returns npos and substr gives the whole, empty text, which
        // matches the failing case.
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstOut) << c.arguments[1];
        EXPECT_EQ(run.err, c.err) << c.arguments[1];
    }
}

} // namespace
