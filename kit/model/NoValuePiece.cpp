#include "model/NoValuePiece.h"

#include <cmath>
#include <limits>

#include "host/HostHandles.h"
#include "host/HostReport.h"
#include "model/ModelCopy.h"

namespace piecewise::kit {

jxfr_XForm* CreateNoValueXForm(Jerr_ErrorReport** err)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double none[3] = {nan, nan, nan};
    return jxfr_PolynomialCreate(1, none, none, none, none, err);
}

bool IsNoValueXForm(const jxfr_XForm* xform)
{
    if (jxfr_XFormStepCount(xform) != 1 || jxfr_XFormStepKind(xform, 0) != JXFR_STEP_POLYNOMIAL ||
        jxfr_XFormStepOrder(xform, 0) != 1) {
        return false;
    }
    for (int32_t set = 0; set < 2; ++set) {
        int32_t count = 0;
        const double* values = jxfr_XFormStepCoefficients(xform, 0, set, &count);
        if (values == nullptr || count < 1) {
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (!std::isnan(values[i])) {
                return false;
            }
        }
    }
    return true;
}

std::unique_ptr<PiecewiseXForm> WithIdentityForNoValue(const PiecewiseXForm& model)
{
    if (model.PieceCount() < 1 || !IsNoValueXForm(model.PieceXForm(0))) {
        return nullptr;
    }
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    Jerr_ErrorReport* report = nullptr;
    XFormHandle placeholder(jxfr_AffineCreate(identity, &report));
    ThrowIfReport(report, "cannot copy the model");
    auto copy = CopyWithPieceZero(model, placeholder.get());
    return copy;
}

} // namespace piecewise::kit
