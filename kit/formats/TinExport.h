// A model's triangles as a triangulation file (PROJ's tinshift JSON), refused where the file
// could not give the model's answers.
#ifndef PIECEWISE_KIT_TINEXPORT_H
#define PIECEWISE_KIT_TINEXPORT_H

#include "piecewise/kit/Export.h"
#include "piecewise/kit/Model.h"
#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

TinExport ModelToTin(const PiecewiseXForm& model, const ModelCrs& crs, const TinExportOptions& options);

} // namespace piecewise::kit

#endif
