// Creating, filling, copying, assigning and destroying a model, and its appended affine.
#include <new>

#include "Failure.h"
#include "Messages.h"
#include "piecewise/PiecewiseXForm.h"
#include "Release.h"

namespace {

using piecewise::PrintAndRelease;

// Undoes a SetupXForm that failed part-way: everything copied so far, the object of the failing
// copy (stored in its slot at once) and the arrays go, in this order, and the model is empty.
void RollBack(int32_t& count, jxfr_XForm**& xforms, Jmos_Region**& sourceRegions, Jmos_Region**& destinationRegions)
{
    piecewise::ReleaseXForms(count, xforms);
    piecewise::ReleaseRegions(count, sourceRegions);
    piecewise::ReleaseRegions(count, destinationRegions);
    count = 0;
}

} // namespace

PiecewiseXForm::PiecewiseXForm()
    : count(0)
    , xforms(nullptr)
    , sourceRegions(nullptr)
    , destinationRegions(nullptr)
{
    InitializeAffine();
}

PiecewiseXForm::PiecewiseXForm(int32_t newCount, jxfr_XForm** newXForms, Jmos_Region** newSourceRegions,
                               Jmos_Region** newDestinationRegions)
    : PiecewiseXForm()
{
    SetupXForm(newCount, newXForms, newSourceRegions, newDestinationRegions);
}

PiecewiseXForm::PiecewiseXForm(const PiecewiseXForm& other)
    : PiecewiseXForm()
{
    SetupXForm(other.count, other.xforms, other.sourceRegions, other.destinationRegions);
}

PiecewiseXForm::~PiecewiseXForm()
{
    Cleanup();
}

PiecewiseXForm& PiecewiseXForm::operator=(const PiecewiseXForm& other)
{
    if (&other == this) {
        return *this;
    }
    Cleanup();
    SetupXForm(other.count, other.xforms, other.sourceRegions, other.destinationRegions);
    // Unlike a copy, an assigned model carries the source's affine, even when the copy failed.
    for (int k = 0; k < 6; ++k) {
        affine[k] = other.affine[k];
    }
    return *this;
}

PiecewiseXForm* PiecewiseXForm::Clone() const
{
    return new (std::nothrow) PiecewiseXForm(*this);
}

void PiecewiseXForm::SetupAppendedAffine(const double* coefficients)
{
    if (coefficients == nullptr) {
        return; // nothing to take; the affine stays as it was
    }
    for (int k = 0; k < 6; ++k) {
        affine[k] = coefficients[k];
    }
}

void PiecewiseXForm::InitializeAffine()
{
    affine[0] = 1.0;
    affine[1] = 0.0;
    affine[2] = 0.0;
    affine[3] = 0.0;
    affine[4] = 1.0;
    affine[5] = 0.0;
}

void PiecewiseXForm::Cleanup()
{
    if (count < 1) {
        return; // an empty model holds nothing, and so makes no host call
    }
    for (int32_t i = 0; i < count; ++i) {
        jmos_RegionFree(sourceRegions[i]);
        jmos_RegionFree(destinationRegions[i]);
        piecewise::ReleaseXForm(&xforms[i]); // whatever the release reports, Cleanup goes on
    }
    jmsc_HeapFree(sourceRegions);
    sourceRegions = nullptr;
    jmsc_HeapFree(destinationRegions);
    destinationRegions = nullptr;
    jmsc_HeapFree(xforms);
    xforms = nullptr;
    count = 0;
}

void PiecewiseXForm::SetupXForm(int32_t newCount, jxfr_XForm** newXForms, Jmos_Region** newSourceRegions,
                                Jmos_Region** newDestinationRegions)
{
    namespace names = piecewise::names;
    namespace messages = piecewise::messages;

    Cleanup();
    if (newCount < 1) {
        return; // stays empty; the affine is not touched
    }
    Jerr_ErrorReport* location = nullptr;
    // Every failing place builds its report, then gives up the whole attempt.
    auto abandon = [&] {
        PrintAndRelease(&location);
        RollBack(count, xforms, sourceRegions, destinationRegions);
    };
    count = newCount;
    // A null array ends the attempt at once, so that nothing is written through it.
    xforms = static_cast<jxfr_XForm**>(jmsc_HeapCalloc(static_cast<size_t>(newCount), sizeof(jxfr_XForm*)));
    if (xforms == nullptr) {
        piecewise::Fail(nullptr, &location, names::kSetupXForm, messages::kNoMemory);
        return abandon();
    }
    sourceRegions = static_cast<Jmos_Region**>(jmsc_HeapCalloc(static_cast<size_t>(newCount), sizeof(Jmos_Region*)));
    if (sourceRegions == nullptr) {
        piecewise::Fail(nullptr, &location, names::kSetupXForm, messages::kNoMemory);
        return abandon();
    }
    destinationRegions =
        static_cast<Jmos_Region**>(jmsc_HeapCalloc(static_cast<size_t>(newCount), sizeof(Jmos_Region*)));
    if (destinationRegions == nullptr) {
        piecewise::Fail(nullptr, &location, names::kSetupXForm, messages::kNoMemory);
        return abandon();
    }

    for (int32_t i = 0; i < newCount; ++i) {
        // A piece without a source region has no regions: its destination is not even read.
        if (newSourceRegions[i] != nullptr) {
            sourceRegions[i] = jmos_RegionCopy(newSourceRegions[i], &location);
            if (location != nullptr || sourceRegions[i] == nullptr) {
                piecewise::Fail(nullptr, &location, names::kSetupXForm, messages::kRegionCopyFailed);
                return abandon();
            }
            destinationRegions[i] = jmos_RegionCopy(newDestinationRegions[i], &location);
            if (location != nullptr || destinationRegions[i] == nullptr) {
                piecewise::Fail(nullptr, &location, names::kSetupXForm, messages::kRegionCopyFailed);
                return abandon();
            }
        }
        xforms[i] = jxfr_XFormCopy(newXForms[i], nullptr, &location);
        if (location != nullptr || xforms[i] == nullptr) {
            piecewise::Fail(nullptr, &location, names::kSetupXForm, messages::kXFormCopyFailed);
            return abandon();
        }
    }
    InitializeAffine();
}

const jxfr_XForm* PiecewiseXForm::PieceXForm(int32_t piece) const
{
    if (piece < 0 || piece >= count) {
        return nullptr;
    }
    return xforms[piece];
}

const Jmos_Region* PiecewiseXForm::PieceSourceRegion(int32_t piece) const
{
    if (piece < 0 || piece >= count) {
        return nullptr;
    }
    return sourceRegions[piece];
}

const Jmos_Region* PiecewiseXForm::PieceDestinationRegion(int32_t piece) const
{
    if (piece < 0 || piece >= count) {
        return nullptr;
    }
    return destinationRegions[piece];
}
