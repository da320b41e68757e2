/*
 * Inverts a model in place, first dropping the pieces after piece 0 that have no inverse. Each
 * transform is tried on a copy, the model is rebuilt from those that passed, and the class then
 * inverts the whole. If that still fails, the pieces are tried again one by one to find the reason
 * for the error message. The number of dropped pieces goes back to the caller, who can have it
 * worded as a note.
 */
#include "ModelInverse.h"

#include <algorithm>
#include <vector>

#include "HostHandles.h"
#include "HostReport.h"
#include "ModelView.h"
#include "PrintedReports.h"
#include "ToolError.h"

namespace pwx {

namespace {

// The first piece whose transform has no inverse, with the host's reason.
std::string FirstUninvertiblePiece(const PiecewiseXForm& model) {
    for (int32_t i = 0; i < model.PieceCount(); ++i) {
        Jerr_ErrorReport* report = nullptr;
        // The inversion below overwrites its operand, so it works on a copy and the model's own
        // transform stays intact. A failed copy also sets the report and is named as the reason.
        XFormHandle copy(jxfr_XFormCopy(model.PieceXForm(i), nullptr, &report));
        if (copy) {
            jxfr_XFormInvert(copy.get(), copy.get(), &report);
        }
        if (report != nullptr) {
            // The text is taken out before the report is deleted.
            std::string reason = ReportText(report);
            jerr_DeleteErrorReportEx(&report);
            return "piece " + std::to_string(i) + " (" + XFormKindText(model.PieceXForm(i)) + ") has no inverse: " + reason;
        }
    }
    // Reached when each piece can be inverted alone and the failure lies elsewhere.
    return "a piece has no inverse";
}

bool HasInverse(const jxfr_XForm* xform) {
    Jerr_ErrorReport* report = nullptr;
    XFormHandle copy(jxfr_XFormCopy(xform, nullptr, &report));
    if (copy) {
        jxfr_XFormInvert(copy.get(), copy.get(), &report);
    }
    // Both are needed: a copy that was made, and no report from the inversion.
    bool invertible = copy && report == nullptr;
    jerr_DeleteErrorReportEx(&report);
    return invertible;
}

// Replaces the model by its pieces that have an inverse (piece 0 always kept); returns how many
// went.
int32_t KeepInvertiblePieces(PiecewiseXForm& model) {
    std::vector<jxfr_XForm*> xforms;
    std::vector<Jmos_Region*> sources, destinations;
    for (int32_t i = 0; i < model.PieceCount(); ++i) {
        // Piece 0 is kept even without an inverse, so that InvertModel fails with an error instead
        // of quietly losing it.
        if (i > 0 && !HasInverse(model.PieceXForm(i))) {
            continue;
        }
        // These pointers still belong to model and must not be used after it is assigned below.
        // The casts are there for the constructor's parameter types.
        xforms.push_back(const_cast<jxfr_XForm*>(model.PieceXForm(i)));
        sources.push_back(const_cast<Jmos_Region*>(model.PieceSourceRegion(i)));
        destinations.push_back(const_cast<Jmos_Region*>(model.PieceDestinationRegion(i)));
    }
    int32_t leftOut = model.PieceCount() - static_cast<int32_t>(xforms.size());
    if (leftOut == 0) {
        return 0;
    }
    int32_t count = static_cast<int32_t>(xforms.size());
    // The pieces close ranks: when piece 3 goes, piece 4 becomes piece 3.
    PiecewiseXForm kept(count, xforms.data(), sources.data(), destinations.data());
    // A constructor returns no status, so a short piece count is the sign that copying failed; the
    // assignment below is checked the same way.
    if (kept.PieceCount() != count) {
        throw ToolError("cannot copy the model's pieces: out of memory");
    }
    double affine[6];
    // Saved before the assignment, because kept is built from the pieces alone and would otherwise
    // replace the model's affine.
    std::copy(model.AppendedAffine(), model.AppendedAffine() + 6, affine);
    model = kept;
    model.SetupAppendedAffine(affine);
    if (model.PieceCount() != count) {
        throw ToolError("cannot copy the model's pieces: out of memory");
    }
    return leftOut;
}

} // namespace

std::string LeftOutNote(int32_t leftOut) {
    if (leftOut == 0) {
        return "";
    }
    return std::to_string(leftOut) + " pieces whose image has no area have no inverse and are left out of it";
}

int32_t InvertModel(PiecewiseXForm& model, const std::string& label) {
    // An empty model has no piece to keep and goes straight to Invert.
    int32_t leftOut = model.PieceCount() > 0 ? KeepInvertiblePieces(model) : 0;
    int32_t result = 0;
    {
        PrintedReports quiet; // the class prints its own report of a failed inversion
        result = model.Invert();
    }
    if (result != 0) {
        // Pieces may already have been dropped here, so the number in the message counts those
        // that remain.
        throw ToolError(label + ": the model cannot be inverted: " + FirstUninvertiblePiece(model));
    }
    return leftOut;
}

} // namespace pwx
