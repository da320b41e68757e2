// pwxform check: which control points are wrong. Each point's leave-one-out error (the fit
// without it, at its source, less its target), the default piece's residual and a flag, as a
// table, CSV or JSON, an HTML report, and the georeferencer's .points file with the errors.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "ArgumentText.h"
#include "OutputTarget.h"
#include "piecewise/kit/Check.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/NumberText.h"
#include "StandardOutput.h"

namespace pwx {

using namespace piecewise::kit;

namespace {

// One word per row, by precedence: a status other than Fitted decides alone, then outlier beats
// hull. A fitted row that is both extrapolated and an outlier reads "outlier" here, while the CSV
// and JSON still carry both booleans. An ordinary row gets an empty string.
const char* FlagOf(const CheckRow& row)
{
    switch (row.status) {
    case CheckStatus::Repeat:
        return "repeat";
    case CheckStatus::Conflict:
        return "conflict";
    case CheckStatus::Disabled:
        return "disabled";
    case CheckStatus::Fitted:
        break;
    }
    return row.outlier ? "outlier" : row.extrapolated ? "hull" : "";
}

// NaN as "nan" in the table and CSV; null in JSON.
std::string Number(double value)
{
    // Only NaN is special here; an infinity goes to ShortestText, whereas JsonNumber turns both
    // into null.
    return std::isnan(value) ? std::string("nan") : ShortestText(value);
}

// Six significant digits for people to read, so 1234567 becomes 1.23457e+06. Output meant for
// programs uses Number or JsonNumber instead.
std::string Fixed(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Builds the closing paragraph of the table from the summary, except for the disabled count, which
// is taken from the rows. The same figures appear in Json under "summary", apart from that count
// and the number of points.
std::string SummaryText(const CheckResult& result)
{
    const CheckSummary& s = result.summary;
    std::string text;
    auto line = [&](const char* name, double rms, double worst, int64_t worstLine) {
        text += std::string(name) + ": RMS " + Fixed(rms) + ", worst " + Fixed(worst);
        // A worst line of zero or less means there is no line to point at, so the place is left
        // off.
        if (worstLine > 0) {
            text += " at line " + std::to_string(worstLine);
        }
        text += "\n";
    };
    int64_t disabled = 0;
    for (const CheckRow& row : result.rows) {
        disabled += row.status == CheckStatus::Disabled ? 1 : 0;
    }
    text += std::to_string(result.rows.size()) + " control points" +
            (disabled > 0 ? " (" + std::to_string(disabled) + " disabled)" : std::string()) + ", method " +
            (result.method == FitMethod::Triangles ? "triangles" : "tps") + "\n";
    line("piece 0 residuals", s.defaultRms, s.defaultWorst, s.defaultWorstLine);
    line("leave-one-out errors", s.leaveOneOutRms, s.leaveOneOutWorst, s.leaveOneOutWorstLine);
    text += "outliers: " + std::to_string(s.outliers) + " (" + result.rule + ": above " + Fixed(s.threshold) +
            ", median " + Fixed(s.median) + ", scaled MAD " + Fixed(s.scaledMad) + ")\n";
    text += "on the hull, extrapolated when left out: " + std::to_string(s.extrapolated) + "\n";
    for (const std::string& conflict : s.conflicts) {
        text += "conflicting duplicates: " + conflict + "\n";
    }
    // The share is optional and is a fraction: 0.42 prints as 42%. Without one the sentence is
    // dropped, while the JSON gives null.
    if (s.hullShare) {
        text += "the control points' hull covers " + Fixed(100.0 * *s.hullShare) +
                "% of the image; outside it the model extrapolates\n";
    }
    return text;
}

// Lays the rows out in fixed-width columns under one header, then adds a blank line and the
// summary. Values are rounded for reading; Csv is the one to use for further computing.
std::string Table(const CheckResult& result)
{
    std::string text;
    char row[512];
    // The column widths here repeat those of the row format below; change them together or the
    // headings drift off their numbers.
    std::snprintf(row, sizeof row, "%6s %2s %12s %12s %14s %14s %11s %11s %11s %11s %11s %11s  %s\n", "line", "en",
                  "source x", "source y", "target x", "target y", "p0 dx", "p0 dy", "p0 length", "loo dx", "loo dy",
                  "loo length", "flag");
    text += row;
    for (const CheckRow& r : result.rows) {
        // Targets get ten significant digits where sources get six, because map coordinates are
        // often large: 4512345.678 survives whole, but six digits would give 4.51235e+06. The cast
        // to long long matches %lld on platforms where the line number's type is a plain long.
        std::snprintf(row, sizeof row,
                      "%6lld %2d %12.6g %12.6g %14.10g %14.10g %11.4g %11.4g %11.4g %11.4g %11.4g %11.4g  %s\n",
                      static_cast<long long>(r.line), r.enabled ? 1 : 0, r.pair.source.x, r.pair.source.y,
                      r.pair.target.x, r.pair.target.y, r.defaultResidual.x, r.defaultResidual.y, r.defaultLength,
                      r.leaveOneOut.x, r.leaveOneOut.y, r.leaveOneOutLength, FlagOf(r));
        text += row;
    }
    return text + "\n" + SummaryText(result);
}

// Writes one record per row, disabled and repeated points included, in the order of the header.
// Nothing is quoted, which holds because each field is a number or one of FlagOf's comma-free
// words.
std::string Csv(const CheckResult& result)
{
    std::string text = "line,enabled,source_x,source_y,target_x,target_y,default_dx,default_dy,default_length,"
                       "loo_dx,loo_dy,loo_length,extrapolated,outlier,flag\n";
    for (const CheckRow& r : result.rows) {
        text += std::to_string(r.line);
        text += r.enabled ? ",1" : ",0";
        // These ten values follow the header from source_x to loo_length; a column added to one
        // must be added to the other at the same place.
        for (double value :
             {r.pair.source.x, r.pair.source.y, r.pair.target.x, r.pair.target.y, r.defaultResidual.x,
              r.defaultResidual.y, r.defaultLength, r.leaveOneOut.x, r.leaveOneOut.y, r.leaveOneOutLength}) {
            text += ',';
            text += Number(value);
        }
        text += r.extrapolated ? ",1" : ",0";
        // The second comma opens the flag column, so an unflagged row ends in a comma and still
        // has fifteen fields.
        text += r.outlier ? ",1," : ",0,";
        text += FlagOf(r);
        text += '\n';
    }
    return text;
}

// JSON has no notation for NaN or infinity, so either becomes null and a reader can tell a missing
// error from a zero one.
nlohmann::json JsonNumber(double value)
{
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// Gives the rows under "points" and the totals under "summary", with the notes included so that a
// program need not collect them from stderr.
std::string Json(const CheckResult& result)
{
    nlohmann::json rows = nlohmann::json::array();
    for (const CheckRow& r : result.rows) {
        // Brace lists whose items are all pairs starting with a string become objects; a list of
        // two numbers, as for "source", becomes an array [x, y].
        rows.push_back({{"line", r.line},
                        {"enabled", r.enabled},
                        {"source", {r.pair.source.x, r.pair.source.y}},
                        {"target", {r.pair.target.x, r.pair.target.y}},
                        {"default", {JsonNumber(r.defaultResidual.x), JsonNumber(r.defaultResidual.y)}},
                        {"default_length", JsonNumber(r.defaultLength)},
                        {"loo", {JsonNumber(r.leaveOneOut.x), JsonNumber(r.leaveOneOut.y)}},
                        {"loo_length", JsonNumber(r.leaveOneOutLength)},
                        {"extrapolated", r.extrapolated},
                        {"outlier", r.outlier},
                        {"flag", FlagOf(r)}});
    }
    const CheckSummary& s = result.summary;
    nlohmann::json summary = {{"method", result.method == FitMethod::Triangles ? "triangles" : "tps"},
                              {"default_rms", JsonNumber(s.defaultRms)},
                              {"default_worst", JsonNumber(s.defaultWorst)},
                              {"default_worst_line", s.defaultWorstLine},
                              {"loo_rms", JsonNumber(s.leaveOneOutRms)},
                              {"loo_worst", JsonNumber(s.leaveOneOutWorst)},
                              {"loo_worst_line", s.leaveOneOutWorstLine},
                              {"outliers", s.outliers},
                              {"extrapolated", s.extrapolated},
                              {"median", JsonNumber(s.median)},
                              {"scaled_mad", JsonNumber(s.scaledMad)},
                              {"threshold", JsonNumber(s.threshold)},
                              {"rule", result.rule},
                              {"conflicts", s.conflicts},
                              {"hull_share", s.hullShare ? JsonNumber(*s.hullShare) : nlohmann::json(nullptr)},
                              {"notes", result.notes}};
    // The 1 is the indent per level, giving one item per line.
    return nlohmann::json({{"points", rows}, {"summary", summary}}).dump(1) + "\n";
}

// The georeferencer's own file: its source y runs negative, and dX, dY and residual hold the
// leave-one-out error.
void WritePointsFile(const std::string& path, const CheckResult& result, const std::string& crs, bool disableOutliers)
{
    std::string text = "#CRS: " + crs + "\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n";
    for (const CheckRow& r : result.rows) {
        // Disabling an outlier only clears its enable column; the row stays in the file and can be
        // switched on again. A point that was already disabled stays so with or without the
        // option.
        bool enabled = r.enabled && !(disableOutliers && r.outlier);
        // The target comes first, as mapX and mapY, then the source. A source y of 120 is written
        // as -120.
        for (double value : {r.pair.target.x, r.pair.target.y, r.pair.source.x, -r.pair.source.y}) {
            text += ShortestText(value);
            text += ',';
        }
        text += enabled ? "1" : "0";
        for (double value : {r.leaveOneOut.x, r.leaveOneOut.y, r.leaveOneOutLength}) {
            text += ',';
            // A value that is not finite is written as 0 to keep the column numeric, so a 0 here
            // can also mean that there was no error to give.
            text += std::isfinite(value) ? ShortestText(value) : std::string("0");
        }
        text += "\n";
    }
    WriteOutput(path, text);
}

} // namespace

// Registers the subcommand and its options; the work happens in the callback, which CLI11 runs
// after parsing.
void AddCheckCommand(CLI::App& app)
{
    struct Options {
        std::string input;
        DefaultKind kind = DefaultKind::Affine;
        FitMethod method = FitMethod::Triangles;
        OutsideKind outside = OutsideKind::Skirt;
        double margin = 0.0;
        std::string image;
        bool csv = false;
        bool json = false;
        std::string report;
        std::string points;
        bool disableOutliers = false;
        bool rawVrtBands = false;
    };
    // Shared ownership is needed because this function returns before the command line is parsed.
    // CLI11 writes into these fields by reference, and the callback's copy of the pointer keeps
    // them alive until then.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "check", "Weigh control points: each one's leave-one-out error (the fit without it, at its source, less its "
                 "target), piece 0's residual, and outliers");
    command
        ->add_option("GCPS", options->input,
                     "Control points: \"x y X Y\" lines, a QGIS .points file, or a .tif/.vrt carrying GCPs")
        ->required();
    // The option pointer is kept so that the callback can ask count() whether the user gave it.
    // default_str only sets the text shown in the help.
    CLI::Option* defaultKind =
        command->add_option("--default", options->kind, "Piece 0: affine, poly2, poly3 or identity")
            ->transform(CLI::CheckedTransformer(DefaultKindNames(true, true), CLI::ignore_case))
            ->default_str("affine");
    command
        ->add_option("--method", options->method, "triangles (the Delaunay triangles) or tps (the thin-plate spline)")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, FitMethod>{{"triangles", FitMethod::Triangles}, {"tps", FitMethod::ThinPlateSpline}},
            CLI::ignore_case))
        ->default_str("triangles");
    CLI::Option* outside =
        command
            ->add_option("--outside", options->outside,
                         "How a point left out beyond the others' hull is mapped, as fit's --outside: skirt, default, "
                         "nearest-side, nearest-centroid or none")
            ->transform(CLI::CheckedTransformer(OutsideKindNames(), CLI::ignore_case))
            ->default_str("skirt");
    CLI::Option* margin = command
                              ->add_option("--margin", options->margin,
                                           "How far the skirt and the nearest-centroid pieces reach, as fit's")
                              ->check(CLI::PositiveNumber);
    // Kept for count() too: without the option, check.image is left untouched.
    CLI::Option* image = command->add_option(
        "--image", options->image,
        "The image the control points' x y lie on, a raster or COLSxROWS: the share its hull covers is reported "
        "(default: the raster whose GCPs are read)");
    CLI::Option* csv = command->add_flag("--csv", options->csv, "The table as CSV");
    // Giving both flags is a parse error, so the choice of format at the end of the callback never
    // has to rank them.
    command->add_flag("--json", options->json, "The table and the summary as JSON")->excludes(csv);
    command->add_option("-o,--output", options->report, "An HTML report to write: the map, the table, the summary");
    CLI::Option* points =
        command->add_option("--write-points", options->points,
                            "A QGIS .points file to write, its dX, dY and residual columns the leave-one-out error");
    command->add_flag("--disable-outliers", options->disableOutliers, "--write-points: enable 0 on the outliers")
        ->needs(points);
    command->add_flag("--allow-raw-vrt", options->rawVrtBands,
                      "Let a VRT's raw raster bands read the files they name (off: any local file as pixels)");
    // Validates the options, loads the points, runs the check, then writes notes, files and
    // finally the table. Pointers and options are captured by value because the locals are gone
    // when this runs.
    command->callback([options, defaultKind, outside, margin, image]() {
        ControlPointFileOptions reading;
        reading.rawVrtBands = options->rawVrtBands;
        CheckOptions check;
        // Copied only when given, so that otherwise the default held by CheckOptions stands. The
        // same goes for outside and margin; the 0.0 that margin starts with therefore never
        // reaches the fit.
        if (defaultKind->count() > 0) {
            check.fit.kind = options->kind;
        }
        // Needs no count() test: the initial value, Triangles, is the one the help names as the
        // default.
        check.fit.method = options->method;
        if (outside->count() > 0) {
            check.fit.outside = options->outside;
        }
        if (margin->count() > 0) {
            check.fit.margin = options->margin;
        }
        // Comes before the input is read, so a bad combination is reported without loading the
        // points.
        CheckFitOptions(check.fit, "--");
        if (image->count() > 0) {
            check.image = ParseImageSize(options->image, "--image");
        }
        ControlPointFile file = LoadControlPointFile(options->input, reading);
        CheckResult result = Check(file, check, options->input);
        // Notes go to stderr, which keeps stdout parseable when it carries CSV or JSON.
        for (const std::string& note : result.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        // The report and the points file come before the table; if writing either throws, no table
        // is printed.
        if (!options->report.empty()) {
            WriteOutput(options->report, CheckReportHtml(result, options->input));
        }
        if (!options->points.empty()) {
            WritePointsFile(options->points, result, file.crs, options->disableOutliers);
        }
        WriteStdout(options->json ? Json(result) : options->csv ? Csv(result) : Table(result));
    });
}

} // namespace pwx
