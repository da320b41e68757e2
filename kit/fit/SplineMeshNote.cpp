/*
 * Decides whether an input's pixel plane reaches past the triangles of a spline model, and words
 * the note if it does. The model is known by the title on piece 0. The box around its other
 * pieces, skirt aside, stands for the mesh and is compared with the input's box.
 */
#include "fit/SplineMeshNote.h"

#include "fit/OutsidePieces.h"
#include "model/ModelView.h"
#include "piecewise/kit/NumberText.h"

namespace piecewise::kit {

std::string BeyondSplineMeshNote(const PiecewiseXForm& model, double columns, double rows)
{
    if (model.PieceCount() < 2 || !HasTitle(model.PieceXForm(0), kSplineTitle)) {
        return "";
    }
    Extent mesh;
    for (int32_t i = 1; i < model.PieceCount(); ++i) {
        if (!HasTitle(model.PieceXForm(i), kSkirtTitle)) {
            for (const Point& p : RegionOutline(model.PieceSourceRegion(i))) {
                mesh.Add(p);
            }
        }
    }
    // A hair of slack: the mesh's corners are the extent's as given, the input's are whole pixels.
    double slack = 1e-9 * (columns + rows);
    // For 100 columns and 50 rows the slack is 1.5e-7, so a mesh that ends at x 99.9999999 still
    // covers the input.
    if (mesh.empty ||
        (mesh.minX <= slack && mesh.minY <= slack && mesh.maxX >= columns - slack && mesh.maxY >= rows - slack)) {
        return "";
    }
    return "the input (0 0 to " + ShortestText(columns) + " " + ShortestText(rows) +
           ") reaches beyond the spline model's mesh (" + ShortestText(mesh.minX) + " " + ShortestText(mesh.minY) +
           " to " + ShortestText(mesh.maxX) + " " + ShortestText(mesh.maxY) +
           "): there the map is what the model does outside the spline; fit with --image to mesh the whole image";
}

} // namespace piecewise::kit
