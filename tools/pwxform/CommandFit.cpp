// pwxform fit: a model from control points.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "ArgumentText.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"

namespace pwx {

using namespace piecewise::kit;

namespace {

// The choices that do not go together, named as the tool spells them.
void CheckFitFlags(const FitOptions& fit)
{
    // The test is on what was given, not on its value: even --default affine, the usual kind, is
    // refused here. An --outside that was left out is unset and does not equal None, so it passes.
    if (fit.outside == OutsideKind::None && fit.kind) {
        throw Error("--default has no use with --outside none: no point goes through piece 0's transform");
    }
    // The method is set even when --method is absent, so --tolerance or --extent without it is
    // refused as well.
    if (fit.method == FitMethod::Triangles && (fit.tolerance || fit.extent)) {
        throw Error("--tolerance and --extent are for --method tps");
    }
    if (fit.method == FitMethod::ThinPlateSpline && fit.kind) {
        throw Error("--default is for --method triangles: with tps piece 0 is the spline's affine part");
    }
}

} // namespace

// Sets up the options and keeps the CLI::Option pointers of those whose absence matters. The
// callback copies such a value into FitOptions only when its option was given, so that the kit can
// tell a choice from a default. It then checks the combination, reads the points, fits, reports
// and stores. The pointers belong to the subcommand, so they hold as long as the app does.
void AddFitCommand(CLI::App& app)
{
    struct Options {
        std::string input;
        std::string output;
        // The starting values for kind, outside, tolerance and margin never reach the fit by
        // themselves, as the callback looks at the option counts. The method and the raw VRT flag
        // are copied as they are, so their starting values do count.
        DefaultKind kind = DefaultKind::Affine;
        FitMethod method = FitMethod::Triangles;
        double tolerance = 0.0;
        std::string extent;
        OutsideKind outside = OutsideKind::Skirt;
        std::string image;
        double margin = 0.0;
        std::string crs;
        bool rawVrtBands = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "fit", "Fit a model to control points: exact affines on the Delaunay triangles of the source points, a "
               "least squares default piece for everywhere else, and a skirt between the two");
    command
        ->add_option("GCPS", options->input,
                     "Control points: \"x y X Y\" lines, a QGIS .points file, or a .tif/.vrt carrying GCPs")
        ->required();
    command->add_option("-o,--output", options->output, "Model file to write")->required();
    // The default_str here is help text only; it sets no value and leaves the option's count at 0.
    CLI::Option* defaultKind =
        command
            ->add_option("--default", options->kind,
                         "Piece 0: affine, poly2, poly3 (its inverse fitted the other way), helmert, "
                         "projective, or identity (everything outside the triangles "
                         "unmoved; outside then defaults to default)")
            ->transform(CLI::CheckedTransformer(DefaultKindNames(true, true), CLI::ignore_case))
            ->default_str("affine");
    command
        ->add_option("--method", options->method,
                     "triangles: the Delaunay triangles of the control points; tps: their thin-plate spline, "
                     "refined into triangles within --tolerance over --extent")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, FitMethod>{{"triangles", FitMethod::Triangles}, {"tps", FitMethod::ThinPlateSpline}},
            CLI::ignore_case))
        ->default_str("triangles");
    CLI::Option* tolerance = command
                                 ->add_option("--tolerance", options->tolerance,
                                              "tps: largest distance from the spline, in target units "
                                              "(default: with an image, 1/8 of the output pixel a warp of it "
                                              "chooses; else 1e-5 of the target extent's diagonal)")
                                 ->check(CLI::PositiveNumber);
    // Kept as text, unlike the tolerance, and parsed in the callback, so that a wrong combination
    // of options is reported before a wrong number.
    CLI::Option* extent =
        command->add_option("--extent", options->extent,
                            "tps: XMIN,YMIN,XMAX,YMAX the triangles cover, in the source (pixel) plane of the control "
                            "points' x y, not the map's (default: the image, else the control points' box, 10% "
                            "larger); it must overlap the control points");
    CLI::Option* image = command->add_option(
        "--image", options->image,
        "tps: the image the control points' x y lie on, a raster or COLSxROWS: the triangles cover 0 0 to COLS ROWS "
        "(default: the raster whose GCPs are read)");
    // Help shows skirt, but the effective default depends on --default, so the callback passes
    // this value on only when it was given.
    CLI::Option* outside =
        command
            ->add_option("--outside", options->outside,
                         "Outside the triangles: skirt (pieces out to the margin fixed by their corners' images: no "
                         "seam at the hull, piece 0 beyond), default (piece 0 alone: a seam at the hull), nearest-side "
                         "(the affine of the triangle of the nearest hull edge, at any distance), nearest-centroid "
                         "(pieces carrying the affine of the triangle whose centroid is nearest), none (no image: nan "
                         "nan); with --default identity the default is default")
            ->transform(CLI::CheckedTransformer(OutsideKindNames(), CLI::ignore_case))
            ->default_str("skirt");
    CLI::Option* margin = command
                              ->add_option("--margin", options->margin,
                                           "How far the skirt and the nearest-centroid pieces reach beyond the "
                                           "control points (default: the diagonal of the triangles' extent)")
                              ->check(CLI::PositiveNumber);
    CLI::Option* crsOption = command->add_option(
        "--crs", options->crs,
        "The targets' CRS, kept in the model (EPSG:3067, WKT, PROJ string; default: the file's #CRS: line or the "
        "GCPs' CRS)");
    command->add_flag("--allow-raw-vrt", options->rawVrtBands,
                      "Let a VRT's raw raster bands read the files they name (off: any local file as pixels)");
    command->callback([options, defaultKind, tolerance, extent, image, outside, margin, crsOption]() {
        // The definition is turned into its storable form before the points are read, so an error
        // in it comes up first.
        const std::string givenCrs = crsOption->count() > 0 ? StorableCrs(options->crs, "--crs") : "";
        ControlPointFileOptions reading;
        // Left unset without --crs, so that the reader takes the CRS that the control point file
        // carries.
        if (crsOption->count() > 0) {
            reading.crs = givenCrs;
        }
        reading.rawVrtBands = options->rawVrtBands;
        ControlPointFile points = LoadControlPointFile(options->input, reading);
        FitOptions fit;
        // Copying the kind without this test would make a plain --method tps or --outside none
        // look as if --default had been given, and CheckFitFlags would refuse it.
        if (defaultKind->count() > 0) {
            fit.kind = options->kind;
        }
        fit.method = options->method;
        if (tolerance->count() > 0) {
            fit.tolerance = options->tolerance;
        }
        if (extent->count() > 0) {
            // An empty box marks the option as given, which is what CheckFitFlags tests; its
            // numbers mean nothing until the real box replaces it below. So --extent with bad
            // numbers and the triangles method is reported as a wrong combination.
            fit.extent = FitExtent{}; // read once the choices are known to go together
        }
        if (outside->count() > 0) {
            fit.outside = options->outside; // unset, the kit picks the skirt, or piece 0 alone for the identity
        }
        if (margin->count() > 0) {
            fit.margin = options->margin;
        }
        if (image->count() > 0) {
            fit.image = ParseImageSize(options->image, "--image");
        }
        // The tool's own check on options that exclude each other runs before the kit's check, and
        // both run before the fit. The box is not yet filled in at this point, so neither can
        // judge its numbers.
        CheckFitFlags(fit);
        CheckFitOptions(fit, "--");
        if (extent->count() > 0) {
            std::vector<double> box = ParseNumberList(options->extent, 4, "--extent");
            // The condition is written as a negation so that a NaN, which fails every comparison,
            // is refused too. The box 0,0,100,0 fails because 0 < 0 is false for y, so a box
            // without area does not get through.
            if (!(box[0] < box[2] && box[1] < box[3])) {
                throw Error("--extent \"" + options->extent + "\": XMIN must be below XMAX and YMIN below YMAX");
            }
            fit.extent = FitExtent{box[0], box[1], box[2], box[3]};
        }
        FitResult fitted = Fit(points, fit, options->input);
        // Notes and warnings are printed before the model is stored, so they are seen even when
        // storing fails.
        for (const std::string& note : fitted.notes) {
            std::fprintf(stderr, "pwxform: note: %s\n", note.c_str());
        }
        for (const std::string& warning : fitted.warnings) {
            std::fprintf(stderr, "pwxform: warning: %s\n", warning.c_str());
        }
        fitted.model.Store(options->output);
        // Nothing separates the summary from "written to" here, so the summary has to bring its
        // own line end. This line is reached only after Store has returned.
        std::printf("%swritten to %s\n", fitted.summary.c_str(), options->output.c_str());
    });
}

} // namespace pwx
