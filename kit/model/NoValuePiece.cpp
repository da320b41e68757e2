/*
 * Builds and recognises the two kinds of piece 0 that give no value, and swaps such a piece for a
 * real one when models are compared. The nearest-side kind is the plain NaN piece plus a title, so
 * IsNoValueXForm is true for both and IsNearestSideXForm for one only. The two Create functions
 * leave a failure in err and return null, while AddTitle and WithIdentityForNoValue turn it into
 * an exception.
 */
#include "model/NoValuePiece.h"

#include <cmath>
#include <limits>
#include <string_view>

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
    // Both coefficient sets must be NaN throughout: a set that is missing or empty, or one
    // coefficient that is a number, makes this an ordinary piece.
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

jxfr_XForm* CreateNearestSideXForm(Jerr_ErrorReport** err)
{
    XFormHandle piece(CreateNoValueXForm(err));
    // A piece that could not be titled must not get out: without its title it would pass for the
    // plain no-value kind.
    if (!piece || jxfr_XFormAddTitle(piece.get(), kNearestSideTitle, err) != 0) {
        return nullptr;
    }
    return piece.release();
}

bool IsNearestSideXForm(const jxfr_XForm* xform)
{
    return IsNoValueXForm(xform) && HasTitle(xform, kNearestSideTitle);
}

bool HasTitle(const jxfr_XForm* xform, const Jtxt_Char* title)
{
    for (int32_t i = 0; i < jxfr_XFormTitleCount(xform); ++i) {
        const Jtxt_Char* held = jxfr_XFormTitle(xform, i);
        // Compares the characters, not the pointers, since a title read back from a piece need not
        // be the constant itself.
        if (held != nullptr && std::u16string_view(held) == title) {
            return true;
        }
    }
    return false;
}

void AddTitle(jxfr_XForm* xform, const Jtxt_Char* title)
{
    Jerr_ErrorReport* report = nullptr;
    jxfr_XFormAddTitle(xform, title, &report);
    ThrowIfReport(report, "cannot title a piece");
}

std::unique_ptr<PiecewiseXForm> WithIdentityForNoValue(const PiecewiseXForm& model)
{
    if (model.PieceCount() < 1 || !IsNoValueXForm(model.PieceXForm(0))) {
        return nullptr;
    }
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    // Maps (3, 5) to (-3, 5), and a second time back to (3, 5), so inverting the model leaves it
    // as it is.
    const double mirror[6] = {-1, 0, 0, 0, 1, 0};
    Jerr_ErrorReport* report = nullptr;
    XFormHandle placeholder(jxfr_AffineCreate(IsNearestSideXForm(model.PieceXForm(0)) ? mirror : identity, &report));
    ThrowIfReport(report, "cannot copy the model");
    auto copy = CopyWithPieceZero(model, placeholder.get());
    return copy;
}

} // namespace piecewise::kit
