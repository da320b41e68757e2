/*
 * Tells whether a model mirrors the plane. Each piece with usable outlines votes by the signs of
 * its two signed areas; a tie counts as not turned.
 */
#include "model/Orientation.h"

#include "model/ModelView.h"
#include "model/RegionRings.h"

namespace piecewise::kit {

bool PiecesTurnOver(const PiecewiseXForm& model)
{
    int64_t keep = 0, turn = 0;
    for (int32_t i = 1; i < model.PieceCount(); ++i) {
        double a = RingSignedArea(RegionOutline(model.PieceSourceRegion(i)));
        double b = RingSignedArea(RegionOutline(model.PieceDestinationRegion(i)));
        // A missing or degenerate outline has area 0 and casts no vote.
        if (a * b > 0) {
            ++keep;
        } else if (a * b < 0) {
            ++turn;
        }
    }
    if (keep + turn > 0) {
        return turn > keep;
    }
    double points[6] = {0, 0, 1, 0, 0, 1};
    Jerr_ErrorReport* report = nullptr;
    model.Transform(3, points, nullptr, &report);
    if (report != nullptr) {
        jerr_DeleteErrorReportEx(&report);
        return false;
    }
    // Twice the mapped triangle's signed area; unmapped it is 1.
    double twice =
        (points[2] - points[0]) * (points[5] - points[1]) - (points[4] - points[0]) * (points[3] - points[1]);
    return twice < 0;
}

} // namespace piecewise::kit
