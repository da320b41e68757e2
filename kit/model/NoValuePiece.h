// A model's piece 0 that gives no value: points that no other piece takes have no image.
#ifndef PIECEWISE_KIT_NOVALUEPIECE_H
#define PIECEWISE_KIT_NOVALUEPIECE_H

#include <memory>

#include "piecewise/PiecewiseXForm.h"

namespace piecewise::kit {

// Piece 0 of a model without a value outside its pieces: a first-order polynomial whose
// coefficients, forward and inverse, are NaN, so that it maps every point to NaN and inverts by
// swapping its sets like any polynomial. Owned by the caller.
jxfr_XForm* CreateNoValueXForm(Jerr_ErrorReport** err);
bool IsNoValueXForm(const jxfr_XForm* xform);

// A copy of the model with piece 0 replaced by the identity when it gives no value, so that two
// such models compare by their pieces (NaN equals nothing); null when it already has a value.
// Throws Error when the host cannot make the copy.
std::unique_ptr<PiecewiseXForm> WithIdentityForNoValue(const PiecewiseXForm& model);

} // namespace piecewise::kit

#endif
