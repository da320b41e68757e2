#include "model/ModelInverse.h"

#include "host/HostHandles.h"
#include "host/HostReport.h"
#include "host/PrintedReports.h"
#include "model/ModelView.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

// The first piece whose transform has no inverse, with the host's reason.
std::string FirstUninvertiblePiece(const PiecewiseXForm& model) {
    for (int32_t i = 0; i < model.PieceCount(); ++i) {
        Jerr_ErrorReport* report = nullptr;
        XFormHandle copy(jxfr_XFormCopy(model.PieceXForm(i), nullptr, &report));
        if (copy) {
            jxfr_XFormInvert(copy.get(), copy.get(), &report);
        }
        if (report != nullptr) {
            std::string reason = ReportText(report);
            jerr_DeleteErrorReportEx(&report);
            return "piece " + std::to_string(i) + " (" + XFormKindText(model.PieceXForm(i)) + ") has no inverse: " + reason;
        }
    }
    return "a piece has no inverse";
}

} // namespace

void InvertModel(PiecewiseXForm& model, const std::string& label) {
    int32_t result = 0;
    {
        PrintedReports quiet; // the class prints its own report of a failed inversion
        result = model.Invert();
    }
    if (result != 0) {
        throw Error(label + ": the model cannot be inverted: " + FirstUninvertiblePiece(model));
    }
}

} // namespace piecewise::kit
