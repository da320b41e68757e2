/*
 * Refuses fit choices that contradict each other or would have no effect, and turns the accepted
 * ones into settings for the two fits. The check stops at the first conflict. The functions that
 * make the settings check nothing themselves, so the check has to run before them.
 */
#include "fit/FitChoices.h"

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

void CheckFitChoices(const FitOptions& options, const std::string& flag)
{
    if (options.outside == OutsideKind::None && options.kind) {
        throw Error(flag + "default has no use with " + flag +
                    "outside none: no point goes through piece 0's transform");
    }
    if (options.outside == OutsideKind::Skirt && options.kind == DefaultKind::Identity) {
        throw Error(flag + "outside skirt needs a fitted piece 0: the identity keeps points outside where they are");
    }
    // One message serves both choices; when default and margin are both given, it names default.
    if (options.outside == OutsideKind::NearestSide && (options.kind || options.margin)) {
        throw Error(flag + (options.kind ? "default" : "margin") + " has no use with " + flag +
                    "outside nearest-side: every point outside goes through the triangle of the nearest hull "
                    "edge, at any distance");
    }
    if (options.method == FitMethod::Triangles) {
        if (options.tolerance || options.extent) {
            throw Error(flag + "tolerance and " + flag + "extent are for " + flag + "method tps");
        }
        if (options.image) {
            throw Error(flag + "image is for " + flag + "method tps: the triangles end at the control points' hull");
        }
        // What follows concerns tps alone, where a tolerance, an extent or an image is accepted
        // but a default kind is not.
        return;
    }
    if (options.kind) {
        throw Error(flag + "default is for " + flag + "method triangles: with tps piece 0 is the spline's affine part");
    }
}

OutsideOptions OutsideOptionsOf(const FitOptions& options)
{
    // The identity is not fitted: a skirt out to it would bend the map back onto the source.
    OutsideKind fallback = options.kind == DefaultKind::Identity ? OutsideKind::Default : OutsideKind::Skirt;
    // An explicit choice wins over the fallback. Margin 0 stands for none given; it cannot be
    // mistaken for a real one, since Fit refuses margins that are not above 0.
    return OutsideOptions{options.outside.value_or(fallback), options.margin.value_or(0.0)};
}

SplineFitOptions SplineFitOptionsOf(const FitOptions& options)
{
    SplineFitOptions spline;
    spline.tolerance = options.tolerance.value_or(0.0);
    spline.image = options.image;
    // An extent wins over the image's size. Without one, an image of 400 columns and 300 rows
    // gives the box from 0, 0 to 400, 300.
    if (options.extent) {
        const FitExtent& e = *options.extent;
        spline.extent = Box{e.minX, e.minY, e.maxX, e.maxY};
    } else if (options.image) {
        spline.extent =
            Box{0, 0, static_cast<double>(options.image->columns), static_cast<double>(options.image->rows)};
    }
    spline.outside = OutsideOptionsOf(options);
    return spline;
}

} // namespace piecewise::kit
