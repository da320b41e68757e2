// Internal to hostkit: the transform record and the non-logged functions behind the jxfr_ entry
// points.
//
// A transform is one block counted under JTST_XFORMS: the header, then its steps back to back,
// each stored with only the coefficients its kind has (StoredStep). The steps are fixed when the
// block is made (inversion and the coefficient swap keep every size), so one block per transform
// keeps jtst_Live(JTST_XFORMS) equal to the number of live transforms. Titles grow one at a time (jxfr_XFormAddTitle)
// and so live in a block of their own, counted with the heap blocks, present only when the transform has a title.
#ifndef HOSTKIT_JXFR_XFORM_H
#define HOSTKIT_JXFR_XFORM_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "hostkit/jxfr.h"
#include "hostkit/testing.h"

namespace hk::xfr {

// Terms per axis of the largest polynomial (order 3).
constexpr int32_t kMaxTerms = 10;

constexpr int32_t TermCount(int32_t order)
{
    return (order + 1) * (order + 2) / 2;
}

// One step in its working form, which the constructors, inversion and persistence fill and read.
// Coefficients live inline, so that a step is plain data that copies with memcpy.
//   affine:     forward[0..5]
//   projective: forward[0..8]
//   polynomial: forward[0..terms-1] X, forward[terms..2 terms-1] Y; the inverse set likewise.
struct Step {
    int32_t kind;       // Jxfr_StepKind
    int32_t order;      // polynomial order 1..3; 1 for the other kinds
    int32_t hasInverse; // polynomial only: 1 when the inverse set is present
    int32_t reserved;
    double forward[2 * kMaxTerms];
    double inverse[2 * kMaxTerms];
};

// Number of doubles of a step's forward set.
int32_t ForwardCount(int32_t kind, int32_t order);
inline int32_t ForwardCount(const Step& step)
{
    return ForwardCount(step.kind, step.order);
}

// A step as a transform stores it: this header, then its forward set and, for a polynomial that
// has one, its inverse set. An affine step takes 64 bytes rather than the working form's 336, and
// a model holds one per piece.
struct StoredStep {
    int32_t kind;
    int32_t order;
    int32_t hasInverse;
    int32_t doubleCount; // the doubles that follow
};
static_assert(sizeof(StoredStep) % alignof(double) == 0, "the coefficients follow the header");

inline const double* ValuesOf(const StoredStep* step)
{
    return reinterpret_cast<const double*>(step + 1);
}
inline const StoredStep* NextOf(const StoredStep* step)
{
    return reinterpret_cast<const StoredStep*>(ValuesOf(step) + step->doubleCount);
}

// The titles: a header, then `count` offsets (in characters, from the start of `chars`), then the
// characters of every title with its terminating zero.
struct TitleBlock {
    int32_t count;
    int32_t reserved;
    int64_t charCount;
};

} // namespace hk::xfr

struct jxfr_XForm {
    int32_t stepCount;
    int32_t reserved;
    hk::xfr::TitleBlock* titles; // owned by the transform; null when it has no title
};

namespace hk::xfr {

static_assert(sizeof(jxfr_XForm) % alignof(double) == 0, "the steps follow the header");

inline const StoredStep* FirstStepOf(const jxfr_XForm* xform)
{
    return reinterpret_cast<const StoredStep*>(xform + 1);
}
// The stored step of that index (0 <= index < stepCount).
const StoredStep* StoredStepAt(const jxfr_XForm* xform, int32_t index);
// The working form of a stored step, and of every step of a transform in order.
Step Unpack(const StoredStep* step);
std::vector<Step> StepsOf(const jxfr_XForm* xform);

// A new transform of these steps and no title; null when memory is short or the steps are too
// many.
jxfr_XForm* NewXForm(std::span<const Step> steps);
// Overwrites the transform's steps with these, which hold the same number of coefficients in all
// (an inversion's steps do); false, with the transform unchanged, when they do not.
bool ReplaceSteps(jxfr_XForm* xform, std::span<const Step> steps);
// Releases the transform and its titles; false (a misuse is counted) when it is not live.
bool FreeXForm(jxfr_XForm* xform);
// A deep copy; null when memory is short.
jxfr_XForm* CopyXForm(const jxfr_XForm* xform);
bool IsLiveXForm(const jxfr_XForm* xform);

// Titles.
int32_t TitleCount(const jxfr_XForm* xform);
const Jtxt_Char* TitleAt(const jxfr_XForm* xform, int32_t index);
// Appends a copy of title; false when memory is short (the transform is then unchanged).
bool AppendTitle(jxfr_XForm* xform, const Jtxt_Char* title);
// Appends copies of every title of `from`, in order; false when memory is short.
bool AppendTitles(jxfr_XForm* xform, const jxfr_XForm* from);
// Appends copies of the texts, in order (a text may hold zero code units inside); false when
// memory is short.
bool AppendTitles(jxfr_XForm* xform, std::span<const std::u16string_view> titles);

// Step constructors; the arrays must be valid.
void MakeAffine(Step& step, const double coefficients[6]);
void MakeProjective(Step& step, const double coefficients[9]);
void MakePolynomial(Step& step, int32_t order, const double* forwardX, const double* forwardY, const double* inverseX,
                    const double* inverseY);

// Inverse of an affine or projective step into `out`; false when it is singular or its inverse
// does not fit in doubles. A polynomial swaps its sets; false without an inverse set.
bool InvertStep(const Step& step, Step& out);
// True when the affine or projective part is invertible; polynomials always are.
bool StepIsInvertible(const Step& step);
// Index of the first coefficient that is not finite (forward set, then the inverse set counting
// on from the forward count), or -1.
int32_t FirstNonFinite(const Step& step);
// "affine", "projective" or "polynomial".
const char* KindName(const Step& step);

// Maps `count` points in place. x and y are the rows; `stride` is in doubles.
void ApplySteps(const jxfr_XForm* xform, double* x, double* y, int64_t count, std::ptrdiff_t stride);

// Fails with a report from the caller's line unless xform is a live transform. `what` names the
// argument.
bool CheckLive(const jxfr_XForm* xform, Jerr_ErrorReport** err, const char* function, const char* what,
               int32_t line = __builtin_LINE());

} // namespace hk::xfr

#endif
