// The checks on a fit's choices that the tool's options and the kit's API share.
#ifndef PIECEWISE_KIT_FITCHOICES_H
#define PIECEWISE_KIT_FITCHOICES_H

#include <string>

#include "fit/SplineModelFit.h"
#include "piecewise/kit/Fit.h"

namespace piecewise::kit {

// Throws Error for choices that do not go together; messages name each choice with `flag`
// before it ("--" for the tool's options). An extent is judged by being given, not its value.
void CheckFitChoices(const FitOptions& options, const std::string& flag);

// The spline fit's settings from the choices: unset ones take their defaults.
SplineFitOptions SplineFitOptionsOf(const FitOptions& options);
OutsideOptions OutsideOptionsOf(const FitOptions& options);

} // namespace piecewise::kit

#endif
