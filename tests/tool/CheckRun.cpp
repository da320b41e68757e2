// pwxform check end to end: the table, CSV and JSON agree with the kit, the .points file goes
// back with the errors and the outliers disabled, the older header is read, bad choices refused.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "piecewise/kit/Check.h"
#include "piecewise/kit/Import.h"
#include "ToolTestSupport.h"

namespace {

using namespace piecewise::kit;
using tooltest::ReadText;
using tooltest::RunTool;
using tooltest::TempFolder;
using tooltest::WriteText;

// A 6 x 6 grid on a bent map with one interior point (line 16, after the comment) moved.
std::string GridText()
{
    std::ostringstream out;
    // 17 significant digits let a double survive the trip through text, so the tool and the kit
    // start from the same values.
    out.precision(17);
    out << "# pixel x y, map X Y\n";
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            // Odd rows shift by 7 and columns by 0, 3 or 6, so the points are not on an exact
            // lattice. Row 2, column 2 gives x = 200, y = 206.
            double x = 100.0 * column + 7.0 * (row % 2), y = 100.0 * row + 3.0 * (column % 3);
            double X = 500000 + 2 * x + 1e-4 * x * y, Y = 7000000 - 2 * y + 2e-4 * x * x;
            // For this point X = 500000 + 400 + 4.12 = 500404.12 becomes 500464.12, while Y stays
            // 6999596. It is point 2 * 6 + 2 = 14 counted from 0, the index the tests below use.
            if (row == 2 && column == 2) {
                X += 60;
            }
            out << x << " " << y << " " << X << " " << Y << "\n";
        }
    }
    return out.str();
}

// Splits at newlines. A final newline adds no empty entry, so the line counts in the tests are
// exact.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Runs the kit's check in this process and the tool on the same file, then compares the tool's
// three output forms with the kit's rows and summary.
TEST(CheckRun, TheTableCsvAndJsonHoldTheKitsValues)
{
    TempFolder folder;
    WriteText(folder / "grid.txt", GridText());
    CheckResult kit = Check(LoadControlPointFile(folder / "grid.txt"), CheckOptions{}, "grid");
    // The rest of the test relies on exactly one outlier, so it stops here if the fit flags
    // another number.
    ASSERT_EQ(kit.summary.outliers, 1);

    tooltest::RunResult table = RunTool({"check", folder / "grid.txt", "--image", "600x600"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    std::vector<std::string> lines = Lines(table.out);
    ASSERT_GT(lines.size(), 37u);
    EXPECT_NE(lines[0].find("loo length"), std::string::npos);
    int outlierRows = 0;
    for (size_t k = 1; k <= 36; ++k) {
        if (lines[k].find("outlier") != std::string::npos) {
            ++outlierRows;
            EXPECT_EQ(lines[k].rfind("    16 ", 0), 0u) << lines[k];
        }
    }
    EXPECT_EQ(outlierRows, 1);
    EXPECT_NE(table.out.find("outliers: 1 ("), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("leave-one-out errors: RMS"), std::string::npos);
    EXPECT_NE(table.out.find("the control points' hull covers"), std::string::npos);

    tooltest::RunResult csv = RunTool({"check", folder / "grid.txt", "--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    std::vector<std::string> rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 37u);
    EXPECT_EQ(rows[0].rfind("line,enabled,source_x,source_y,target_x,target_y,default_dx", 0), 0u);
    // Point 14 follows one header row, hence row 15.
    EXPECT_NE(rows[15].find(",outlier"), std::string::npos) << rows[15];

    tooltest::RunResult json = RunTool({"check", folder / "grid.txt", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    nlohmann::json parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed["points"].size(), kit.rows.size());
    for (size_t i = 0; i < kit.rows.size(); ++i) {
        const nlohmann::json& point = parsed["points"][i];
        EXPECT_EQ(point["line"].get<int64_t>(), kit.rows[i].line);
        // Equal to within a few units in the last place, so the JSON has to carry nearly full
        // double precision.
        EXPECT_DOUBLE_EQ(point["loo"][0].get<double>(), kit.rows[i].leaveOneOut.x);
        EXPECT_DOUBLE_EQ(point["loo_length"].get<double>(), kit.rows[i].leaveOneOutLength);
        EXPECT_EQ(point["outlier"].get<bool>(), kit.rows[i].outlier);
    }
    EXPECT_EQ(parsed["summary"]["outliers"].get<int64_t>(), 1);
    EXPECT_DOUBLE_EQ(parsed["summary"]["loo_rms"].get<double>(), kit.summary.leaveOneOutRms);
}

// Follows the moved point through two rounds: the first check writes it disabled, the second reads
// that file, reports the point and writes it out again.
TEST(CheckRun, WrittenPointsCarryTheErrorsAndDisableTheOutliers)
{
    TempFolder folder;
    WriteText(folder / "grid.txt", GridText());
    tooltest::RunResult run =
        RunTool({"check", folder / "grid.txt", "--write-points", folder / "out.points", "--disable-outliers", "--csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> written = Lines(ReadText(folder / "out.points"));
    // Two lines come before the points, the second being the column header, and 36 points follow.
    // Point i is therefore at written[i + 2], and point 14 at written[16].
    ASSERT_EQ(written.size(), 38u);
    EXPECT_EQ(written[1], "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual");
    // Row 16 of the grid is the 15th point: disabled, its error in dX, dY and residual.
    CheckResult kit = Check(LoadControlPointFile(folder / "grid.txt"), CheckOptions{}, "grid");
    const CheckRow& moved = kit.rows[14];
    ASSERT_TRUE(moved.outlier);
    std::vector<std::string> fields;
    std::istringstream in(written[16]);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[4], "0");
    EXPECT_DOUBLE_EQ(std::stod(fields[5]), moved.leaveOneOut.x);
    EXPECT_DOUBLE_EQ(std::stod(fields[6]), moved.leaveOneOut.y);
    EXPECT_DOUBLE_EQ(std::stod(fields[7]), moved.leaveOneOutLength);
    // Read back, the outlier is skipped and the others keep their places.
    ControlPointFile back = LoadControlPointFile(folder / "out.points");
    ASSERT_EQ(back.pairs.size(), 35u);
    EXPECT_DOUBLE_EQ(back.pairs[0].source.x, kit.rows[0].pair.source.x);
    EXPECT_DOUBLE_EQ(back.pairs[0].source.y, kit.rows[0].pair.source.y);
    // Dropping point 14 moves later points down by one, so pair 20 read back is row 21 of the
    // first check.
    EXPECT_DOUBLE_EQ(back.pairs[20].target.y, kit.rows[21].pair.target.y);
    // Checked again, the disabled row stays in the table: enabled 0, in no fit, its error against
    // the model of the 35 others, which is the first check's leave-one-out error.
    tooltest::RunResult again =
        RunTool({"check", folder / "out.points", "--csv", "--write-points", folder / "again.points"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("1 disabled point in no fit: its error is against the model of the enabled points"),
              std::string::npos)
        << again.err;
    std::vector<std::string> rows = Lines(again.out);
    ASSERT_EQ(rows.size(), 37u);
    std::vector<std::string> disabled;
    std::istringstream row(rows[15]);
    for (std::string field; std::getline(row, field, ',');) {
        disabled.push_back(field);
    }
    ASSERT_EQ(disabled.size(), 15u) << rows[15];
    EXPECT_EQ(disabled[0], "17");
    EXPECT_EQ(disabled[1], "0");
    EXPECT_EQ(disabled[14], "disabled");
    // The first value came from leaving the point out, this one from a fit that never had it. They
    // are separate computations, so a small tolerance replaces near-exact equality.
    EXPECT_NEAR(std::stod(disabled[9]), moved.leaveOneOut.x, 1e-6);
    EXPECT_NEAR(std::stod(disabled[10]), moved.leaveOneOut.y, 1e-6);
    EXPECT_NEAR(std::stod(disabled[11]), moved.leaveOneOutLength, 1e-6);
    for (size_t k = 1; k < rows.size(); ++k) {
        // Takes the two characters after the first comma, the enabled flag and its closing comma.
        // Only row 15 may show 0.
        EXPECT_EQ(rows[k].substr(rows[k].find(',') + 1, 2), k == 15 ? "0," : "1,") << rows[k];
    }
    // No row is lost on the way back: the disabled one is written with enable 0.
    std::vector<std::string> rewritten = Lines(ReadText(folder / "again.points"));
    ASSERT_EQ(rewritten.size(), 38u);
    std::vector<std::string> fieldsAgain;
    std::istringstream in2(rewritten[16]);
    for (std::string field; std::getline(in2, field, ',');) {
        fieldsAgain.push_back(field);
    }
    ASSERT_EQ(fieldsAgain.size(), 8u);
    EXPECT_EQ(fieldsAgain[4], "0");
    // Compared as text: the map X and source Y fields must come back character for character after
    // the second round.
    EXPECT_EQ(fieldsAgain[0], fields[0]);
    EXPECT_EQ(fieldsAgain[3], fields[3]);
    EXPECT_EQ(LoadControlPointFile(folder / "again.points").pairs.size(), 35u);
}

TEST(CheckRun, FitAndCheckReadTheOlderPointsHeader)
{
    TempFolder folder;
    // Four corners follow X = 100 + 2 * pixelX and Y = 200 + 2 * pixelY. The centre would map to
    // 110, 190 but is given as 111, 191, so the points do not fit one affine exactly.
    WriteText(folder / "old.points", "mapX,mapY,pixelX,pixelY,enable\n100,200,0,0,1\n120,200,10,0,1\n"
                                     "100,180,0,-10,1\n120,180,10,-10,1\n111,191,5,-5,1\n");
    tooltest::RunResult check = RunTool({"check", folder / "old.points", "--csv"});
    ASSERT_EQ(check.exitCode, 0) << check.err;
    std::vector<std::string> rows = Lines(check.out);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5].rfind("6,1,5,5,111,191,", 0), 0u) << rows[5];
    tooltest::RunResult fit = RunTool({"fit", folder / "old.points", "-o", folder / "m.json"});
    EXPECT_EQ(fit.exitCode, 0) << fit.err;
}

TEST(CheckRun, ReportIsOneSelfContainedPage)
{
    TempFolder folder;
    WriteText(folder / "grid.txt", GridText());
    tooltest::RunResult run = RunTool({"check", folder / "grid.txt", "-o", folder / "report.html", "--method", "tps"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string html = ReadText(folder / "report.html");
    // One marker is expected for each of the 36 grid points, the outlier included.
    size_t markers = 0;
    for (size_t at = html.find("<circle class=\"marker"); at != std::string::npos;
         at = html.find("<circle class=\"marker", at + 1)) {
        ++markers;
    }
    EXPECT_EQ(markers, 36u);
    // No src attribute and no http link may appear, as either would tie the page to something
    // outside it.
    EXPECT_EQ(html.find("src="), std::string::npos);
    EXPECT_EQ(html.find("href=\"http"), std::string::npos);
    EXPECT_NE(html.find("<table id=\"points\">"), std::string::npos);
    EXPECT_NE(html.find("thin-plate spline"), std::string::npos);
}

TEST(CheckRun, Refusals)
{
    TempFolder folder;
    WriteText(folder / "grid.txt", GridText());
    WriteText(folder / "two.txt", "0 0 1 1\n1 0 2 1\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Each case pairs a command line with a part of the message it must give. Identity is not a
    // fitted default, so the skirt has nothing to extend; 0x5 fails on its zero columns, and only
    // the option's name is looked for.
    std::vector<Case> cases{
        {{"check", folder / "grid.txt", "--method", "tps", "--default", "poly2"},
         "--default is for --method triangles"},
        {{"check", folder / "grid.txt", "--default", "identity", "--outside", "skirt"},
         "--outside skirt needs a fitted piece 0"},
        {{"check", folder / "two.txt"}, "2 distinct control points; a check needs at least 3"},
        {{"check", folder / "grid.txt", "--image", "0x5"}, "--image"},
        {{"check", folder / "grid.txt", "--disable-outliers"}, "--disable-outliers requires --write-points"},
    };
    for (const Case& c : cases) {
        tooltest::RunResult run = RunTool(c.arguments);
        EXPECT_NE(run.exitCode, 0) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // A refused run must leave standard output empty, so that a caller reading the table, CSV
        // or JSON gets no partial result.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

} // namespace
