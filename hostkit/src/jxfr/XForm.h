// Internal to hostkit: the transform record and the non-logged functions behind the jxfr_ entry
// points.
//
// A transform is one block counted under JTST_XFORMS: the header, then its steps back to back.
// The step count is fixed when the block is made (inversion and the coefficient swap keep sizes),
// so one block per transform keeps jtst_Live(JTST_XFORMS) equal to the number of live
// transforms. Titles grow one at a time (jxfr_XFormAddTitle) and so live in a block of their own,
// counted with the heap blocks, present only when the transform has a title.
#ifndef HOSTKIT_JXFR_XFORM_H
#define HOSTKIT_JXFR_XFORM_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "hostkit/jxfr.h"
#include "hostkit/testing.h"

namespace hk::xfr {

// Terms per axis of the largest polynomial (order 3).
constexpr int32_t kMaxTerms = 10;

constexpr int32_t TermCount(int32_t order)
{
    return (order + 1) * (order + 2) / 2;
}

// One step. Coefficients live inline, so that a step is plain data that copies with memcpy.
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
int32_t ForwardCount(const Step& step);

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

inline Step* StepsOf(jxfr_XForm* xform)
{
    return reinterpret_cast<Step*>(xform + 1);
}
inline const Step* StepsOf(const jxfr_XForm* xform)
{
    return reinterpret_cast<const Step*>(xform + 1);
}

// A new transform of stepCount zero-filled steps and no title; null when memory is short.
jxfr_XForm* NewXForm(int32_t stepCount);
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
