/*
 * Maps every pixel of a window to a coordinate pair in the caller's buffer. The buffer's size is
 * checked first, then the window's affine is set on the model's transform, and only then does the
 * transform run.
 */
#include "piecewise/kit/ModelWindow.h"

#include <string>

#include "host/HostReport.h"
#include "piecewise/kit/Error.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

void MapWindow(Model& model, const WindowRect& window, std::span<double> points)
{
    if (window.columns < 1 || window.rows < 1) {
        return;
    }
    // Two doubles a pixel: 4 columns by 3 rows need 24.
    const size_t needed = size_t{2} * static_cast<size_t>(window.columns) * static_cast<size_t>(window.rows);
    if (points.size() < needed) {
        throw Error("window: " + std::to_string(points.size()) + " doubles cannot hold " + std::to_string(needed / 2) +
                    " pixels");
    }
    Jgda_Window rect{window.columns, window.rows, window.firstColumn, window.firstRow};
    PiecewiseXForm& xform = model.XForm();
    xform.SetupAppendedAffine(window.affine.data());
    Jerr_ErrorReport* report = nullptr;
    xform.TransformWindow(&rect, points.data(), &report);
    ThrowIfReport(report, "cannot map the window");
}

} // namespace piecewise::kit
