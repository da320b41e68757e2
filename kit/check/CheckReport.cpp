// The check's HTML page: everything inline, the map drawn on the targets in page pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "piecewise/kit/Check.h"
#include "piecewise/kit/NumberText.h"

namespace piecewise::kit {

namespace {

// The padding is taken off on both sides, which leaves 840 by 580 pixels for the drawing.
constexpr double kWidth = 900, kHeight = 640, kPad = 30;

// Goes through the text once, character by character, so an ampersand it has put in is never
// escaped again. The bytes of non-ASCII UTF-8 characters match none of the cases and pass through
// unchanged.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Six significant digits for reading: 1234.5678 becomes 1234.57. NaN is handled first because
// printf may write it with a sign.
std::string Short(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Fixed notation with hundredths of a pixel, so small values never come out with an exponent.
std::string Pixel(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Targets onto the page: one scale for both axes, north up.
struct PageFrame {
    // SVG counts y downwards, so Y measures from the largest target y. With minX 100, maxY 500 and
    // scale 2, the target 110 490 lands at pixel 50 50.
    double minX = 0, maxY = 0, scale = 1;
    double X(double x) const { return kPad + (x - minX) * scale; }
    double Y(double y) const { return kPad + (maxY - y) * scale; }
};

// Takes in the targets of all rows, conflicting and disabled ones included, since Map draws a
// marker for each. Arrow tips are not counted.
PageFrame FrameOf(const CheckResult& result)
{
    Extent extent;
    for (const CheckRow& row : result.rows) {
        extent.Add(row.pair.target);
    }
    for (const Point& p : result.footprint) {
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            extent.Add(p);
        }
    }
    PageFrame frame;
    frame.minX = extent.minX;
    frame.maxY = extent.maxY;
    // The floor avoids a division by zero when all targets share an x or a y. The smaller of the
    // two scales wins so that both directions fit: 420 by 100 gives 2 and 5.8, so the scale is 2.
    double w = std::max(extent.maxX - extent.minX, 1e-300), h = std::max(extent.maxY - extent.minY, 1e-300);
    frame.scale = std::min((kWidth - 2 * kPad) / w, (kHeight - 2 * kPad) / h);
    return frame;
}

// A round number of times: the longest arrow about a tenth of the page's width.
double ArrowScale(const CheckResult& result, const PageFrame& frame)
{
    // With a longest error of 0.5 and a frame scale of 2, `wanted` is 90 and `power` 10. 5 times
    // 10 is the largest step within 90, so errors are drawn 50 times their length and the longest
    // arrow takes 50 pixels.
    double longest = 0;
    for (const CheckRow& row : result.rows) {
        if (std::isfinite(row.leaveOneOutLength)) {
            longest = std::max(longest, row.leaveOneOutLength);
        }
    }
    // With no error above 0 there is no arrow to fit, and the division below would be by zero.
    if (!(longest > 0)) {
        return 1;
    }
    double wanted = 0.1 * kWidth / (longest * frame.scale);
    double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double step : {5.0, 2.0, 1.0}) {
        if (step * power <= wanted) {
            return step * power;
        }
    }
    // Reached when rounding in the logarithm leaves `power` just above `wanted`, so that not even
    // step 1 fits.
    return power;
}

const char* ColourOf(const CheckRow& row, double threshold)
{
    if (row.status != CheckStatus::Fitted && row.status != CheckStatus::Repeat) {
        return "#7f7f7f";
    }
    if (row.outlier) {
        return "#d62728";
    }
    if (row.extrapolated) {
        return "#8c6bb1";
    }
    double share = row.leaveOneOutLength / std::max(threshold, 1e-300);
    return share < 0.33 ? "#2ca02c" : share < 0.67 ? "#bcbd22" : "#ff7f0e";
}

// One word per row, with the status before the marks: a repeat of an outlier reads "repeat",
// though its table row is still styled as an outlier.
const char* FlagOf(const CheckRow& row)
{
    if (row.status == CheckStatus::Repeat) {
        return "repeat";
    }
    if (row.status == CheckStatus::Conflict) {
        return "conflict";
    }
    if (row.status == CheckStatus::Disabled) {
        return "disabled";
    }
    return row.outlier ? "outlier" : row.extrapolated ? "hull" : "";
}

// The image's outline on the targets: one path, broken where the model has no value.
std::string Footprint(const std::vector<Point>& outline, const PageFrame& frame)
{
    std::string d;
    // `drawing` tells whether the point before was drawn, so that a line may go on from it;
    // `broken` remembers that some point had no value.
    bool drawing = false, broken = false;
    for (const Point& p : outline) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            drawing = false;
            broken = true;
            continue;
        }
        // For points a, b, one without a value, c and d, the path moves to a, draws to b, moves to
        // c and draws to d.
        d += (drawing ? "L" : d.empty() ? "M" : " M") + Pixel(frame.X(p.x)) + " " + Pixel(frame.Y(p.y));
        drawing = true;
    }
    if (d.empty()) {
        return "";
    }
    if (!broken) {
        // Z leads back to the start of the last piece, which is the outline's first point only
        // when nothing was broken. A broken path gets a plain line to the first point instead,
        // provided both ends have values.
        d += "Z";
    } else if (drawing && std::isfinite(outline.front().x) && std::isfinite(outline.front().y)) {
        d += "L" + Pixel(frame.X(outline.front().x)) + " " + Pixel(frame.Y(outline.front().y));
    }
    return "<g class=\"footprint\"><path id=\"footprint\" d=\"" + d +
           "\" fill=\"#e8eef6\" fill-opacity=\"0.5\" stroke=\"#3b6ea8\" stroke-width=\"1.4\" "
           "stroke-dasharray=\"6 3\"/></g>\n";
}

// SVG paints in the order written, so the footprint lies at the bottom, then the mesh, the hull
// and the arrows, with the markers on top where the mouse can reach them.
std::string Map(const CheckResult& result)
{
    PageFrame frame = FrameOf(result);
    double arrows = ArrowScale(result, frame);
    std::string svg = "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Pixel(kWidth) + "\" height=\"" +
                      Pixel(kHeight) + "\" viewBox=\"0 0 " + Pixel(kWidth) + " " + Pixel(kHeight) +
                      "\">\n<defs><marker id=\"head\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"5\" "
                      "markerHeight=\"5\" orient=\"auto-start-reverse\"><path d=\"M0 0L10 5L0 10z\" "
                      "fill=\"context-stroke\"/></marker></defs>\n<rect width=\"100%\" height=\"100%\" "
                      "fill=\"#fbfbf8\"/>\n" +
                      Footprint(result.footprint, frame) +
                      "<g class=\"mesh\" fill=\"none\" stroke=\"#b8c4d0\" stroke-width=\"0.7\">\n";
    for (const Triangle& t : result.triangles) {
        svg += "<polygon points=\"";
        for (int k = 0; k < 3; ++k) {
            // The triangles were made from the sources but are drawn at the targets, through the
            // row indices that CheckRows put in.
            const Point& p = result.rows[static_cast<size_t>(t[k])].pair.target;
            svg += Pixel(frame.X(p.x)) + "," + Pixel(frame.Y(p.y)) + (k < 2 ? " " : "");
        }
        svg += "\"/>\n";
    }
    svg += "</g>\n<g class=\"hull\" fill=\"none\" stroke=\"#5a6b7b\" stroke-width=\"1.2\"><polygon points=\"";
    for (size_t k = 0; k < result.hull.size(); ++k) {
        const Point& p = result.rows[static_cast<size_t>(result.hull[k])].pair.target;
        svg += Pixel(frame.X(p.x)) + "," + Pixel(frame.Y(p.y)) + (k + 1 < result.hull.size() ? " " : "");
    }
    svg += "\"/></g>\n<g class=\"arrows\" stroke-width=\"1.6\">\n";
    for (const CheckRow& row : result.rows) {
        // A repeat would draw its first row's arrow a second time. Conflicting rows have NaN
        // lengths and get none, while disabled rows do get one.
        if (!std::isfinite(row.leaveOneOutLength) || row.status == CheckStatus::Repeat) {
            continue;
        }
        const Point& p = row.pair.target;
        // The error is scaled in target units before the frame is applied, so the arrow's y
        // direction is turned over together with the map's.
        svg += "<line x1=\"" + Pixel(frame.X(p.x)) + "\" y1=\"" + Pixel(frame.Y(p.y)) + "\" x2=\"" +
               Pixel(frame.X(p.x + arrows * row.leaveOneOut.x)) + "\" y2=\"" +
               Pixel(frame.Y(p.y + arrows * row.leaveOneOut.y)) + "\" stroke=\"" +
               ColourOf(row, result.summary.threshold) + "\" marker-end=\"url(#head)\"/>\n";
    }
    svg += "</g>\n<g class=\"markers\">\n";
    for (size_t r = 0; r < result.rows.size(); ++r) {
        const CheckRow& row = result.rows[r];
        const Point& p = row.pair.target;
        // data-row is the row's index in result.rows, the same as on the table's rows. The script
        // uses it to light up a marker and its table row together.
        svg += "<circle class=\"marker" + std::string(row.outlier ? " outlier" : "") + "\" data-row=\"" +
               std::to_string(r) + "\" cx=\"" + Pixel(frame.X(p.x)) + "\" cy=\"" + Pixel(frame.Y(p.y)) + "\" r=\"" +
               (row.outlier ? "6" : "3.5") + "\" fill=\"" + ColourOf(row, result.summary.threshold) + "\" stroke=\"" +
               (row.outlier ? "#000" : "#fff") + "\" stroke-width=\"" + (row.outlier ? "2" : "1") + "\"><title>line " +
               std::to_string(row.line) + ": " + Short(row.leaveOneOutLength) + "</title></circle>\n";
    }
    svg += "</g>\n</svg>\n";
    std::string legend =
        "<p class=\"legend\">The control points at their targets over the Delaunay triangles of "
        "their sources; each arrow is the leave-one-out error drawn " +
        ShortestText(arrows) + " times its length. Green to orange: below the outlier threshold (" +
        Short(result.summary.threshold) +
        "); red, ringed: an outlier; purple: on the hull, extrapolated when left out; grey: a "
        "conflicting duplicate or a disabled point (its arrow against the model of the enabled "
        "ones)." +
        (result.footprint.empty() ? std::string()
                                  : std::string(" Dashed blue: the image's outline through the model.")) +
        "</p>\n";
    return svg + legend;
}

// The visible text is rounded, while data-v keeps the shortest exact text for sorting. Coordinates
// get ten digits: 4512345.678 stays whole, where six would give 4.51235e+06. The script treats NaN
// as text and puts it after the numbers in an ascending sort.
std::string Cell(double value, bool coordinate)
{
    char text[64];
    std::snprintf(text, sizeof text, coordinate ? "%.10g" : "%.6g", value);
    return "<td data-v=\"" + (std::isnan(value) ? std::string("NaN") : ShortestText(value)) + "\">" +
           (std::isnan(value) ? std::string("nan") : std::string(text)) + "</td>";
}

std::string Table(const CheckResult& result)
{
    std::string html = "<table id=\"points\"><thead><tr>";
    // The headings must keep the order and number of the cells written below, because the script
    // sorts by a heading's position.
    for (const char* name : {"line", "enabled", "source x", "source y", "target x", "target y", "piece 0 dx",
                             "piece 0 dy", "piece 0 length", "loo dx", "loo dy", "loo length", "flag"}) {
        html += "<th>" + std::string(name) + "</th>";
    }
    html += "</tr></thead><tbody>\n";
    for (size_t r = 0; r < result.rows.size(); ++r) {
        const CheckRow& row = result.rows[r];
        html += "<tr data-row=\"" + std::to_string(r) + "\"" + (row.outlier ? " class=\"outlier\"" : "") + ">";
        html += "<td data-v=\"" + std::to_string(row.line) + "\">" + std::to_string(row.line) + "</td>";
        html += "<td data-v=\"" + std::string(row.enabled ? "1" : "0") + "\">" + (row.enabled ? "1" : "0") + "</td>";
        for (double value : {row.pair.source.x, row.pair.source.y, row.pair.target.x, row.pair.target.y}) {
            html += Cell(value, true);
        }
        for (double value : {row.defaultResidual.x, row.defaultResidual.y, row.defaultLength, row.leaveOneOut.x,
                             row.leaveOneOut.y, row.leaveOneOutLength}) {
            html += Cell(value, false);
        }
        html += "<td data-v=\"" + std::string(FlagOf(row)) + "\">" + FlagOf(row) + "</td></tr>\n";
    }
    return html + "</tbody></table>\n";
}

// Writes one list item per fact and leaves out what has no value, such as the hull's share when no
// image was given.
std::string Summary(const CheckResult& result)
{
    const CheckSummary& s = result.summary;
    std::string html = "<ul id=\"summary\">\n";
    // Every item passes through here and is escaped, so conflicts, notes and the rule can be
    // handed over as plain text.
    auto item = [&](const std::string& text) { html += "<li>" + Escaped(text) + "</li>\n"; };
    item(std::to_string(result.rows.size()) + " control points, method " +
         (result.method == FitMethod::Triangles ? "triangles" : "thin-plate spline"));
    // A worst line of 0 means no length was finite, so the place is left out and the figures read
    // "nan".
    item("piece 0 residuals: RMS " + Short(s.defaultRms) + ", worst " + Short(s.defaultWorst) +
         (s.defaultWorstLine > 0 ? " at line " + std::to_string(s.defaultWorstLine) : ""));
    item("leave-one-out errors: RMS " + Short(s.leaveOneOutRms) + ", worst " + Short(s.leaveOneOutWorst) +
         (s.leaveOneOutWorstLine > 0 ? " at line " + std::to_string(s.leaveOneOutWorstLine) : ""));
    item("outliers: " + std::to_string(s.outliers) + " (" + result.rule + "; threshold " + Short(s.threshold) + ")");
    item("on the hull, extrapolated when left out: " + std::to_string(s.extrapolated));
    for (const std::string& conflict : s.conflicts) {
        item("conflicting duplicates: " + conflict);
    }
    if (s.hullShare) {
        // hullShare is a fraction: 0.425 is shown as 42.5%.
        item("the hull covers " + Short(100 * *s.hullShare) + "% of the image; outside it the model extrapolates");
    }
    for (const std::string& note : result.notes) {
        item("note: " + note);
    }
    return html + "</ul>\n";
}

// The classes up, down and lit are set by kScript, and outlier by Table and Map, so the names must
// match there. The raw string passes the CSS escapes for the arrows on unchanged.
constexpr const char* kStyle = R"(<style>
body{font:14px/1.4 system-ui,sans-serif;margin:20px;color:#222;background:#fff}
h1{font-size:18px}
#map{border:1px solid #ccc}
.legend{max-width:900px;color:#444}
table{border-collapse:collapse;font-size:12px;margin-top:10px}
th,td{border:1px solid #ddd;padding:2px 6px;text-align:right}
th{background:#eef;cursor:pointer;user-select:none}
th.up::after{content:" \25B2"}th.down::after{content:" \25BC"}
tr.outlier td{color:#b00;font-weight:600}
tr.lit td{background:#ffe9a8}
circle.lit{stroke:#000;stroke-width:3}
</style>
)";

// Sorts the table by a clicked heading, ascending first and descending on a second click, and
// links markers with table rows. Sorting moves the rows, so a row is found by its data-row and
// never by its position. data-ready is set on the body once all handlers are in place.
constexpr const char* kScript = R"(<script>
(function(){
  var table=document.getElementById('points');
  var body=table.tBodies[0];
  var heads=table.tHead.rows[0].cells;
  function value(row,k){var v=row.cells[k].getAttribute('data-v');var n=parseFloat(v);return isNaN(n)?v:n;}
  Array.prototype.forEach.call(heads,function(th,k){
    th.addEventListener('click',function(){
      var down=th.classList.contains('up');
      Array.prototype.forEach.call(heads,function(h){h.classList.remove('up','down');});
      th.classList.add(down?'down':'up');
      var rows=Array.prototype.slice.call(body.rows);
      rows.sort(function(a,b){
        var x=value(a,k),y=value(b,k);
        var nx=typeof x==='number',ny=typeof y==='number';
        var c=nx&&ny?x-y:nx?-1:ny?1:String(x).localeCompare(String(y));
        return down?-c:c;
      });
      rows.forEach(function(r){body.appendChild(r);});
    });
  });
  function light(index,on){
    var row=body.querySelector('tr[data-row="'+index+'"]');
    var dot=document.querySelector('circle[data-row="'+index+'"]');
    if(row){row.classList.toggle('lit',on);}
    if(dot){dot.classList.toggle('lit',on);}
  }
  document.querySelectorAll('circle.marker').forEach(function(c){
    var i=c.getAttribute('data-row');
    c.addEventListener('mouseenter',function(){light(i,true);var r=body.querySelector('tr[data-row="'+i+'"]');if(r){r.scrollIntoView({block:'nearest'});}});
    c.addEventListener('mouseleave',function(){light(i,false);});
  });
  Array.prototype.forEach.call(body.rows,function(r){
    var i=r.getAttribute('data-row');
    r.addEventListener('mouseenter',function(){light(i,true);});
    r.addEventListener('mouseleave',function(){light(i,false);});
  });
  document.body.setAttribute('data-ready','1');
})();
</script>
)";

} // namespace

// Puts the page together as one string, with style and script inline so that it needs no other
// file. The title is escaped here because it goes into the markup twice.
std::string CheckReportHtml(const CheckResult& result, const std::string& title)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Control point check: " +
        Escaped(title) + "</title>\n" + kStyle + "</head><body>\n<h1>Control point check: " + Escaped(title) +
        "</h1>\n";
    html += Map(result);
    html += Summary(result);
    html += Table(result);
    // The script runs as soon as the browser reads it and looks up the table and the markers at
    // once, so it must come after both.
    html += kScript;
    return html + "</body></html>\n";
}

} // namespace piecewise::kit
