// A tiny host: one triangle piece over an identity default, two points through the model.
#include <cstdio>

#include "hostkit/jxfr.h"
#include "piecewise/PiecewiseXForm.h"

int main()
{
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    const double shift[6] = {2, 0, 10, 0, 2, 19};
    const double triangle[6] = {0, 0, 10, 0, 0, 10};
    // The triangle's corners under the shift, X = 2x + 10 and Y = 2y + 19: (10, 0) goes to (30,
    // 19). The two arrays have to be changed together.
    const double image[6] = {10, 19, 30, 19, 10, 39};
    Jerr_ErrorReport* err = nullptr;
    jxfr_XForm* xforms[2] = {jxfr_AffineCreate(identity, &err), jxfr_AffineCreate(shift, &err)};
    Jmos_Region* sources[2] = {nullptr, jmos_RegionFromVertices(3, triangle, &err)};
    Jmos_Region* destinations[2] = {nullptr, jmos_RegionFromVertices(3, image, &err)};
    if (err != nullptr) {
        jerr_PrintErrorReport(err, 0, 0);
        return 1;
    }
    // The transforms and regions are freed before the model is used, so this program relies on the
    // model not needing them after construction.
    PiecewiseXForm model(2, xforms, sources, destinations);
    for (int i = 0; i < 2; ++i) {
        jxfr_XFormFree(&xforms[i], &err);
        jmos_RegionFree(sources[i]);
        jmos_RegionFree(destinations[i]);
    }
    // (1, 1) lies in the triangle and becomes (12, 21); (50, 50) lies outside it and stays put
    // under the identity.
    double points[4] = {1, 1, 50, 50};
    model.Transform(2, points, nullptr, &err);
    if (err != nullptr) {
        jerr_PrintErrorReport(err, 0, 0);
        jerr_DeleteErrorReportEx(&err);
        return 1;
    }
    std::printf("%d pieces; (1, 1) -> (%g, %g); (50, 50) -> (%g, %g)\n", model.PieceCount(), points[0], points[1],
                points[2], points[3]);
    return 0;
}
