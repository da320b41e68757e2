// Whether a CRS definition names another file: a grid, an init file, a parameter file. PROJ opens
// what a definition names while it is read, so a definition from inside a file (a model, a
// .points header, a triangulation, a VRT) is looked at as text first and refused when it names one.
#ifndef PIECEWISE_KIT_CRSFILEREFERENCES_H
#define PIECEWISE_KIT_CRSFILEREFERENCES_H

#include <string>

namespace piecewise::kit {

// Why a definition read from a file must not be read: "it names another file (+nadgrids=)",
// "(PARAMETERFILE)", "(a PROJJSON parameter file)", or its JSON nested too deeply; empty when it
// may be read. Errs on the side of refusing: any PROJ parameter about grids, files, init files,
// models or catalogues counts, wherever it stands in the text.
std::string WhyNotFromAFile(const std::string& definition);

} // namespace piecewise::kit

#endif
