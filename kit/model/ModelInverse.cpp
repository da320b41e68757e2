#include "model/ModelInverse.h"

#include <algorithm>
#include <vector>

#include "host/HostHandles.h"
#include "host/HostReport.h"
#include "host/PrintedReports.h"
#include "model/ModelCopy.h"
#include "model/ModelView.h"
#include "model/NoValuePiece.h"
#include "piecewise/kit/Error.h"
#include "text/CountText.h"

namespace piecewise::kit {

namespace {

// The first piece whose transform has no inverse, with the host's reason.
std::string FirstUninvertiblePiece(const PiecewiseXForm& model)
{
    for (int32_t i = 0; i < model.PieceCount(); ++i) {
        Jerr_ErrorReport* report = nullptr;
        XFormHandle copy(jxfr_XFormCopy(model.PieceXForm(i), nullptr, &report));
        if (copy) {
            jxfr_XFormInvert(copy.get(), copy.get(), &report);
        }
        if (report != nullptr) {
            std::string reason = ReportText(report);
            jerr_DeleteErrorReportEx(&report);
            return "piece " + std::to_string(i) + " (" + XFormKindText(model.PieceXForm(i)) +
                   ") has no inverse: " + reason;
        }
    }
    return "a piece has no inverse";
}

// A flat piece: one affine step whose linear part is singular, as a triangle whose image has no
// area makes. Told from the coefficients, so that a host failure is not taken for one.
bool IsFlatAffine(const jxfr_XForm* xform)
{
    if (jxfr_XFormStepCount(xform) != 1 || jxfr_XFormStepKind(xform, 0) != JXFR_STEP_AFFINE) {
        return false;
    }
    int32_t count = 0;
    const double* c = jxfr_XFormStepCoefficients(xform, 0, 0, &count);
    return c != nullptr && count == 6 && c[0] * c[4] - c[1] * c[3] == 0.0;
}

// Replaces the model by `pieceZero` and the pieces for which keep is true, keeping its appended
// affine.
void Rebuild(PiecewiseXForm& model, const jxfr_XForm* pieceZero, const std::vector<bool>& keep)
{
    std::unique_ptr<PiecewiseXForm> rebuilt = CopyWithPieceZero(model, pieceZero, keep);
    double affine[6];
    std::copy(model.AppendedAffine(), model.AppendedAffine() + 6, affine);
    model = *rebuilt;
    model.SetupAppendedAffine(affine);
    if (model.PieceCount() != rebuilt->PieceCount()) {
        throw Error("cannot copy the model's pieces: out of memory");
    }
}

XFormHandle NewXForm(jxfr_XForm* xform, Jerr_ErrorReport* report)
{
    XFormHandle handle(xform);
    ThrowIfReport(report, "cannot invert the model");
    if (!handle) {
        throw Error("cannot invert the model: out of memory");
    }
    return handle;
}

} // namespace

std::string LeftOutNote(int32_t leftOut)
{
    if (leftOut == 0) {
        return "";
    }
    return Counted(leftOut, "piece", "pieces") +
           (leftOut == 1 ? " whose image has no area has no inverse and is left out of it"
                         : " whose image has no area have no inverse and are left out of it");
}

int32_t InvertModel(PiecewiseXForm& model, const std::string& label)
{
    int32_t leftOut = 0;
    // A piece 0 without a value has none the other way either: an identity stands in for it
    // while the rest is inverted.
    bool noValue = model.PieceCount() > 0 && IsNoValueXForm(model.PieceXForm(0));
    bool nearestSide = noValue && IsNearestSideXForm(model.PieceXForm(0));
    if (model.PieceCount() > 0) {
        std::vector<bool> keep(model.PieceCount(), true);
        for (int32_t i = 1; i < model.PieceCount(); ++i) {
            keep[i] = !IsFlatAffine(model.PieceXForm(i));
            leftOut += keep[i] ? 0 : 1;
        }
        if (leftOut > 0 || noValue) {
            const double identity[6] = {1, 0, 0, 0, 1, 0};
            Jerr_ErrorReport* report = nullptr;
            XFormHandle standIn;
            if (noValue) {
                standIn = NewXForm(jxfr_AffineCreate(identity, &report), report);
            }
            Rebuild(model, noValue ? standIn.get() : model.PieceXForm(0), keep);
        }
    }
    int32_t result = 0;
    {
        PrintedReports quiet; // the class prints its own report of a failed inversion
        result = model.Invert();
    }
    if (result != 0) {
        throw Error(label + ": the model cannot be inverted: " + FirstUninvertiblePiece(model));
    }
    if (noValue) {
        Jerr_ErrorReport* report = nullptr;
        XFormHandle none =
            NewXForm(nearestSide ? CreateNearestSideXForm(&report) : CreateNoValueXForm(&report), report);
        Rebuild(model, none.get(), std::vector<bool>(model.PieceCount(), true));
    }
    return leftOut;
}

} // namespace piecewise::kit
