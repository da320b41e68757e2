// pwxform check's HTML report in headless Chromium: it loads without a console message, draws
// one marker per control point, sorts its table, lights a row when its point is hovered, and
// its screenshot is not blank; with an image, its outline is drawn through the model.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <unistd.h>

#include "TestImages.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::ReadText;
using tooltest::RunApp;
using tooltest::RunTool;
using tooltest::TempFolder;
using tooltest::WriteText;

std::string GridText()
{
    std::ostringstream out;
    out.precision(17);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 7; ++column) {
            double x = 100.0 * column + 9.0 * (row % 2), y = 80.0 * row + 5.0 * (column % 3);
            double X = 300000 + 2 * x + 3e-4 * x * y + (row == 2 && column == 3 ? 40 : 0), Y = 6000000 - 2 * y;
            out << x << " " << y << " " << X << " " << Y << "\n";
        }
    }
    return out.str();
}

// Chromium on a page: what it printed, stdout (the DOM with --dump-dom) and stderr together.
std::string Browse(const TempFolder& folder, const std::string& page, const std::string& what, int* status)
{
    std::string command = "timeout 120 chromium --headless --disable-gpu --no-first-run "
                          "--disable-background-networking --disable-component-update --disable-sync "
                          "--enable-logging=stderr --v=0 --window-size=1000,1300 --user-data-dir='" +
                          folder / ("profile-" + what) + "' ";
    if (geteuid() == 0) {
        command += "--no-sandbox "; // the sandbox does not start as root
    }
    command += what + " 'file://" + page + "' 2>'" + folder / (what.substr(2, 8) + ".err") + "'";
    std::string out;
    *status = RunApp(command, &out);
    return out + ReadText(folder / (what.substr(2, 8) + ".err"));
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// What the page's table does when used: a click on "loo length" twice (largest first), then the
// pointer on the marker of the table's first row.
constexpr const char* kUse = R"(<script>
window.addEventListener('load',function(){
  var heads=document.querySelectorAll('#points th');
  heads[11].click();heads[11].click();
  var first=document.querySelector('#points tbody tr');
  var index=first.getAttribute('data-row');
  var dot=document.querySelector('circle[data-row="'+index+'"]');
  dot.dispatchEvent(new MouseEvent('mouseenter'));
  var out=document.createElement('pre');out.id='used';
  out.textContent='first line '+first.cells[0].textContent+' lit '+first.classList.contains('lit')+' flag '+first.cells[12].textContent;
  document.body.appendChild(out);
});
</script>
)";

TEST(CheckReportBrowser, LoadsDrawsSortsAndLights)
{
    TempFolder folder;
    WriteText(folder / "grid.txt", GridText());
    tooltest::RunResult run = RunTool({"check", folder / "grid.txt", "-o", folder / "report.html"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    int status = -1;
    std::string dom = Browse(folder, folder / "report.html", "--dump-dom", &status);
    ASSERT_EQ(status, 0) << dom;
    EXPECT_EQ(Count(dom, ":CONSOLE"), 0u) << dom;
    EXPECT_NE(dom.find("data-ready=\"1\""), std::string::npos) << "the page's script did not finish";
    EXPECT_EQ(Count(dom, "<circle class=\"marker"), 35u);
    EXPECT_EQ(Count(dom, "footprint"), 0u) << "no image, no footprint";

    std::string html = ReadText(folder / "report.html");
    size_t end = html.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    WriteText(folder / "used.html", html.substr(0, end) + kUse + html.substr(end));
    std::string used = Browse(folder, folder / "used.html", "--dump-dom", &status);
    ASSERT_EQ(status, 0) << used;
    EXPECT_EQ(Count(used, ":CONSOLE"), 0u) << used;
    // The moved point (line 18) has the largest error and goes first.
    EXPECT_NE(used.find("first line 18 lit true flag outlier"), std::string::npos) << used;

    std::string shot = Browse(folder, folder / "report.html", "--screenshot='" + folder / "shot.png" + "'", &status);
    ASSERT_EQ(status, 0) << shot;
    std::string stats;
    ASSERT_EQ(RunApp("gdalinfo -stats '" + folder / "shot.png" + "'", &stats), 0) << stats;
    // A blank page is one colour: every band's deviation 0.
    size_t at = stats.find("StdDev=");
    ASSERT_NE(at, std::string::npos) << stats;
    double deviation = 0;
    for (; at != std::string::npos; at = stats.find("StdDev=", at + 1)) {
        deviation = std::max(deviation, std::stod(stats.substr(at + 7)));
    }
    EXPECT_GT(deviation, 5.0) << stats;
}

// The page's footprint as drawn: its box on the page and where its first corner (pixel 0 0) lies
// against the marker of line 1, whose source is that pixel.
constexpr const char* kMeasure = R"(<script>
window.addEventListener('load',function(){
  var path=document.getElementById('footprint');
  var box=path.getBBox();
  var start=path.getPointAtLength(0);
  var dot=document.querySelector('circle[data-row="0"]');
  var out=document.createElement('pre');out.id='measured';
  out.textContent='footprint '+Math.round(box.width)+' x '+Math.round(box.height)+' off '+
    Math.round(Math.abs(start.x-dot.cx.baseVal.value)+Math.abs(start.y-dot.cy.baseVal.value));
  document.body.appendChild(out);
});
</script>
)";

TEST(CheckReportBrowser, TheRastersFootprintIsDrawnThroughTheModel)
{
    TempFolder folder;
    WriteText(folder / "grid.txt", GridText());
    tooltest::Raster scan;
    scan.width = 700;
    scan.height = 400;
    scan.channels = 1;
    scan.Allocate();
    tooltest::WritePng(scan, folder / "scan.png");
    tooltest::RunResult run =
        RunTool({"check", folder / "grid.txt", "--image", folder / "scan.png", "-o", folder / "report.html"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string html = ReadText(folder / "report.html");
    EXPECT_EQ(Count(html, "<path id=\"footprint\""), 1u);
    size_t end = html.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    WriteText(folder / "measured.html", html.substr(0, end) + kMeasure + html.substr(end));
    int status = -1;
    std::string dom = Browse(folder, folder / "measured.html", "--dump-dom", &status);
    ASSERT_EQ(status, 0) << dom;
    EXPECT_EQ(Count(dom, ":CONSOLE"), 0u) << dom;
    EXPECT_EQ(Count(dom, "<circle class=\"marker"), 35u);
    // The image (700 x 400 pixels) reaches beyond the points (609 x 330): its outline is larger
    // than their spread and starts on the point at pixel 0 0.
    const std::string shown = "<pre id=\"measured\">footprint ";
    size_t at = dom.find(shown);
    ASSERT_NE(at, std::string::npos) << dom;
    std::istringstream measured(dom.substr(at + shown.size()));
    int width = 0, height = 0, off = -1;
    std::string by, offWord;
    measured >> width >> by >> height >> offWord >> off;
    EXPECT_GT(width, 600) << dom.substr(at, 60);
    EXPECT_GT(height, 300) << dom.substr(at, 60);
    EXPECT_LE(off, 1) << dom.substr(at, 60);
}

} // namespace
