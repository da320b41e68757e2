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

// Piece 0 of a nearest-side model: the no-value piece with a title that tells the kit to map a
// point that no piece takes through the piece nearest to it (model/NearestSide.h). The title
// travels with the piece through copies, inversion and the model file; a host that uses the
// class alone gets NaN there, never a made-up value. Owned by the caller.
jxfr_XForm* CreateNearestSideXForm(Jerr_ErrorReport** err);
bool IsNearestSideXForm(const jxfr_XForm* xform);

// Titles that say what a piece is for, beyond what its regions and coefficients say: the
// pieces of a skirt, and piece 0 of a spline fit (the spline's affine part or its outside rule).
inline constexpr const Jtxt_Char* kSkirtTitle = u"outside: skirt";
inline constexpr const Jtxt_Char* kSplineTitle = u"thin-plate spline";
inline constexpr const Jtxt_Char* kNearestSideTitle = u"outside: nearest side";
bool HasTitle(const jxfr_XForm* xform, const Jtxt_Char* title);
// Appends the title; throws Error when the host cannot.
void AddTitle(jxfr_XForm* xform, const Jtxt_Char* title);

// A copy of the model with piece 0 replaced by a placeholder when it gives no value, so that two
// such models compare by their pieces (NaN equals nothing); null when it already has a value.
// The placeholder is its own inverse and differs between none and nearest-side, so that those
// two outsides never compare the same.
// Throws Error when the host cannot make the copy.
std::unique_ptr<PiecewiseXForm> WithIdentityForNoValue(const PiecewiseXForm& model);

} // namespace piecewise::kit

#endif
