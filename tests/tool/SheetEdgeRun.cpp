// A scanned sheet as it comes: control points inside and a row of nearly collinear ones along
// its top edge, on a map with a known true distortion that bows the sheet. What each outside
// does in the strips between the control points' hull and the sheet's edge, where the map is
// drawn but no control point holds it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "PointText.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Point;
using tooltest::RunTool;
using tooltest::TempFolder;

constexpr double kWidth = 4000, kHeight = 3000;

// Two metres a pixel, turned a little, and a bow that sags the top of the sheet.
Point TrueMap(Point p)
{
    double u = p.x / kWidth - 0.5, v = p.y / kHeight - 0.5;
    return {500000 + 2.0 * p.x + 0.001 * p.y + 40 * u * u + 8 * u * v,
            6800000 - 2.0 * p.y + 0.002 * p.x + 60 * u * u * (0.5 - v)};
}

// The first two numbers of every line, "nan" included.
std::vector<Point> Images(const std::string& text)
{
    std::vector<Point> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        char* end = nullptr;
        double x = std::strtod(line.c_str(), &end);
        double y = std::strtod(end, nullptr);
        points.push_back({x, y});
    }
    return points;
}

struct Sheet {
    std::string controlPoints;
    std::vector<Point> probes; // all over the sheet
};

Sheet MakeSheet()
{
    Sheet sheet;
    std::mt19937 random(4);
    std::uniform_real_distribution<double> inX(600, 3400), inY(500, 2700), along(-3, 3), across(-0.6, 0.6);
    std::normal_distribution<double> noise(0, 0.7);
    std::vector<Point> points;
    for (int k = 0; k < 40; ++k) {
        points.push_back({inX(random), inY(random)});
    }
    for (int k = 0; k < 15; ++k) {
        points.push_back({250 + 250.0 * k + along(random), 60 + across(random)});
    }
    std::ostringstream out;
    out.precision(17);
    for (const Point& p : points) {
        Point m = TrueMap(p);
        out << p.x << " " << p.y << " " << m.x + noise(random) << " " << m.y + noise(random) << "\n";
    }
    sheet.controlPoints = out.str();
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
    for (int k = 0; k < 4000; ++k) {
        sheet.probes.push_back({x(random), y(random)});
    }
    return sheet;
}

struct Errors {
    double rms = 0, worst = 0;
    double jump = -1; // as fit reports it
    std::string err;
};

// The error against the true map at the probes outside the control points' hull.
Errors Measure(const TempFolder& folder, const Sheet& sheet, const std::string& outside,
               const std::vector<bool>& isOutside)
{
    Errors errors;
    tooltest::RunResult fit =
        RunTool({"fit", folder / "sheet.txt", "-o", folder / (outside + ".pwm"), "--outside", outside});
    EXPECT_EQ(fit.exitCode, 0) << fit.err;
    errors.err = fit.err;
    const std::string seam = "largest jump at the hull ";
    size_t at = fit.out.find(seam);
    if (at != std::string::npos) {
        errors.jump = std::stod(fit.out.substr(at + seam.size()));
    }
    tooltest::RunResult mapped =
        RunTool({"transform", "-m", folder / (outside + ".pwm")}, tooltest::PointLines(sheet.probes));
    std::vector<Point> images = Images(mapped.out);
    EXPECT_EQ(images.size(), sheet.probes.size());
    double sum = 0;
    int n = 0;
    for (size_t k = 0; k < images.size() && k < isOutside.size(); ++k) {
        if (!isOutside[k]) {
            continue;
        }
        Point truth = TrueMap(sheet.probes[k]);
        double d = std::hypot(images[k].x - truth.x, images[k].y - truth.y);
        sum += d * d;
        errors.worst = std::max(errors.worst, d);
        ++n;
    }
    errors.rms = n > 0 ? std::sqrt(sum / n) : NAN;
    return errors;
}

TEST(SheetEdgeRun, TheSkirtHasNoSeamAndNeverCarriesASliverOut)
{
    TempFolder folder;
    Sheet sheet = MakeSheet();
    tooltest::WriteText(folder / "sheet.txt", sheet.controlPoints);
    ASSERT_EQ(RunTool({"fit", folder / "sheet.txt", "-o", folder / "none.pwm", "--outside", "none"}).exitCode, 0);
    std::vector<Point> none =
        Images(RunTool({"transform", "-m", folder / "none.pwm"}, tooltest::PointLines(sheet.probes)).out);
    std::vector<bool> isOutside;
    int outsideCount = 0;
    for (const Point& p : none) {
        isOutside.push_back(std::isnan(p.x));
        outsideCount += std::isnan(p.x) ? 1 : 0;
    }
    ASSERT_GT(outsideCount, 1000); // the strips are a third of the sheet

    Errors skirt = Measure(folder, sheet, "skirt", isOutside);
    Errors pieceZero = Measure(folder, sheet, "default", isOutside);
    Errors side = Measure(folder, sheet, "nearest-side", isOutside);
    // Measured: skirt 2.5 m RMS, 8.5 m at most; piece 0 alone 6.1 m and 13.8 m with a seam of
    // 9.4 m; the slivers' affines carried out by nearest-side 64 m and 600 m.
    EXPECT_LT(skirt.jump, 1e-6);
    EXPECT_GT(pieceZero.jump, 5.0);
    EXPECT_LT(skirt.rms, 0.5 * pieceZero.rms);
    EXPECT_LT(skirt.worst, pieceZero.worst);
    EXPECT_LT(skirt.rms, 0.1 * side.rms);
    EXPECT_LT(skirt.worst, 0.05 * side.worst);
    EXPECT_LT(skirt.rms, 3.0);

    // The row's thin triangles fold under the bow: the fit says so, and what to do.
    EXPECT_NE(skirt.err.find(" is folded over\n"), std::string::npos) << skirt.err;
    EXPECT_NE(skirt.err.find("pwxform: warning: where the map folds, two places get one image"), std::string::npos)
        << skirt.err;
    EXPECT_NE(skirt.err.find("drop one of a row of nearly collinear points along the edge"), std::string::npos)
        << skirt.err;
}

// At the ring, out at the margin, the skirt meets piece 0: no seam there either.
TEST(SheetEdgeRun, TheSkirtMeetsPieceZeroAtTheMargin)
{
    TempFolder folder;
    Sheet sheet = MakeSheet();
    tooltest::WriteText(folder / "sheet.txt", sheet.controlPoints);
    ASSERT_EQ(RunTool({"fit", folder / "sheet.txt", "-o", folder / "skirt.pwm", "--margin", "1000"}).exitCode, 0);
    ASSERT_EQ(RunTool({"fit", folder / "sheet.txt", "-o", folder / "zero.pwm", "--outside", "default"}).exitCode, 0);
    // The control points span 250..3750 by 59..2700: the ring runs 1000 beyond, at x = -750.
    std::vector<Point> across;
    for (double y : {-500.0, 0.0, 1500.0, 3000.0}) {
        across.push_back({-750 + 1e-6, y});
        across.push_back({-750 - 1e-6, y});
    }
    std::vector<Point> skirt =
        Images(RunTool({"transform", "-m", folder / "skirt.pwm"}, tooltest::PointLines(across)).out);
    std::vector<Point> zero =
        Images(RunTool({"transform", "-m", folder / "zero.pwm"}, tooltest::PointLines(across)).out);
    ASSERT_EQ(skirt.size(), across.size());
    ASSERT_EQ(zero.size(), across.size());
    for (size_t k = 0; k < across.size(); k += 2) {
        EXPECT_LT(std::hypot(skirt[k].x - skirt[k + 1].x, skirt[k].y - skirt[k + 1].y), 1e-4) << k;
        EXPECT_LT(std::hypot(skirt[k + 1].x - zero[k + 1].x, skirt[k + 1].y - zero[k + 1].y), 1e-6) << k;
    }
}

} // namespace
