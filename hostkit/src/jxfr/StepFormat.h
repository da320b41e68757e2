// Internal to jxfr: how one step is persisted as an embedded object.
//
// Type (the step design's name): "Jxfr_AffineStep", "Jxfr_ProjectiveStep" or "Jxfr_PolynomialStep".
// Dictionary text: the step design's items in text form, "14 name" per double, joined by "; ",
//   e.g. "14 c0; 14 c1; 14 c2; 14 c3; 14 c4; 14 c5". A polynomial's text names its forward terms
//   x0.. and y0.., then, when it has an inverse set, ix0.. and iy0..; so the text alone fixes the
//   order, the presence of the inverse set and the contents size.
// Contents: the doubles in that order, little-endian, 8 bytes each, nothing else.
#ifndef HOSTKIT_JXFR_STEPFORMAT_H
#define HOSTKIT_JXFR_STEPFORMAT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "jxfr/XForm.h"

namespace hk::xfr {

struct StepLayout {
    const Jtxt_Char* type;
    std::u16string dictionary;
    int32_t kind;
    int32_t order;
    bool inverse;
    int32_t doubles; // number of doubles in the contents
};

// The layout a step is written with.
const StepLayout& LayoutOf(const Step& step);
// True when some layout has this type.
bool IsStepType(std::u16string_view type);
// The layout with this type and dictionary text, or null.
const StepLayout* FindLayout(std::u16string_view type, std::u16string_view dictionary);

// Writes the step's doubles (layout.doubles * 8 bytes) / reads them back bit for bit.
void EncodeStep(const Step& step, const StepLayout& layout, unsigned char* out);
void DecodeStep(const unsigned char* in, const StepLayout& layout, Step& out);

} // namespace hk::xfr

#endif
