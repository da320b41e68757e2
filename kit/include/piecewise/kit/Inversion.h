// A model's inverse with what inverting it left out, for hosts that tell their users.
#ifndef PIECEWISE_KIT_INVERSION_H
#define PIECEWISE_KIT_INVERSION_H

#include <cstdint>
#include <string>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"

namespace piecewise::kit {

struct Inversion {
    Model model;         // the inverse, its CRSs swapped
    int32_t leftOut = 0; // pieces whose image has no area: they have no inverse
    std::string note;    // one line saying so; empty when none was left out
};

// The inverse as Model::Inverse makes it. Throws Error naming label when piece 0 or the host
// cannot be inverted.
PIECEWISE_KIT_API Inversion InverseOf(const Model& model, const std::string& label);

} // namespace piecewise::kit

#endif
