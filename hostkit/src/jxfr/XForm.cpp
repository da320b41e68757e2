#include "jxfr/XForm.h"

#include <cstring>
#include <span>
#include <string_view>

#include "support/Support.h"

namespace hk::xfr {

namespace {

std::size_t XFormBytes(int32_t stepCount)
{
    return sizeof(jxfr_XForm) + static_cast<std::size_t>(stepCount) * sizeof(Step);
}

std::size_t TitleBytes(int32_t count, int64_t charCount)
{
    return sizeof(TitleBlock) + static_cast<std::size_t>(count) * sizeof(int64_t) +
           static_cast<std::size_t>(charCount) * sizeof(Jtxt_Char);
}

int64_t* OffsetsOf(TitleBlock* block)
{
    return reinterpret_cast<int64_t*>(block + 1);
}
const int64_t* OffsetsOf(const TitleBlock* block)
{
    return reinterpret_cast<const int64_t*>(block + 1);
}
Jtxt_Char* CharsOf(TitleBlock* block)
{
    return reinterpret_cast<Jtxt_Char*>(OffsetsOf(block) + block->count);
}
const Jtxt_Char* CharsOf(const TitleBlock* block)
{
    return reinterpret_cast<const Jtxt_Char*>(OffsetsOf(block) + block->count);
}

int32_t CountOf(const TitleBlock* block)
{
    return block != nullptr ? block->count : 0;
}
int64_t CharCountOf(const TitleBlock* block)
{
    return block != nullptr ? block->charCount : 0;
}

// A zero-filled title block for `count` titles of `chars` characters in all that starts with the
// titles of `old` (may be null); null when memory is short.
TitleBlock* GrowTitles(const TitleBlock* old, int32_t count, int64_t chars)
{
    auto* block = static_cast<TitleBlock*>(Allocate(1, TitleBytes(count, chars), JTST_HEAP_BLOCKS));
    if (block == nullptr) {
        return nullptr;
    }
    block->count = count;
    block->charCount = chars;
    if (old != nullptr) {
        std::memcpy(OffsetsOf(block), OffsetsOf(old), static_cast<std::size_t>(old->count) * sizeof(int64_t));
        std::memcpy(CharsOf(block), CharsOf(old), static_cast<std::size_t>(old->charCount) * sizeof(Jtxt_Char));
    }
    return block;
}

// A title block holding the titles of `old` (may be null) followed by `extra`.
TitleBlock* BuildTitles(const TitleBlock* old, std::span<const std::u16string_view> extra)
{
    const int32_t oldCount = CountOf(old);
    const int64_t oldChars = CharCountOf(old);
    int64_t chars = oldChars;
    for (const std::u16string_view& title : extra) {
        chars += static_cast<int64_t>(title.size()) + 1;
    }
    TitleBlock* block = GrowTitles(old, oldCount + static_cast<int32_t>(extra.size()), chars);
    if (block == nullptr) {
        return nullptr;
    }
    int64_t* offsets = OffsetsOf(block);
    Jtxt_Char* out = CharsOf(block);
    int64_t at = oldChars;
    int32_t index = oldCount;
    for (const std::u16string_view& title : extra) {
        offsets[index++] = at;
        if (!title.empty()) {
            std::memcpy(out + at, title.data(), title.size() * sizeof(Jtxt_Char));
        }
        at += static_cast<int64_t>(title.size());
        out[at++] = 0; // the block is zero-filled already; written for clarity of the layout
    }
    return block;
}

} // namespace

int32_t ForwardCount(const Step& step)
{
    switch (step.kind) {
    case JXFR_STEP_AFFINE:
        return 6;
    case JXFR_STEP_PROJECTIVE:
        return 9;
    default:
        return 2 * TermCount(step.order);
    }
}

jxfr_XForm* NewXForm(int32_t stepCount)
{
    if (stepCount < 0) {
        return nullptr;
    }
    auto* xform = static_cast<jxfr_XForm*>(Allocate(1, XFormBytes(stepCount), JTST_XFORMS));
    if (xform == nullptr) {
        return nullptr;
    }
    xform->stepCount = stepCount;
    xform->titles = nullptr;
    return xform;
}

bool FreeXForm(jxfr_XForm* xform)
{
    if (xform == nullptr) {
        return true;
    }
    if (!TakeBlock(xform, JTST_XFORMS)) {
        CountMisuse();
        return false;
    }
    Release(xform->titles, JTST_HEAP_BLOCKS);
    FreeTaken(xform, JTST_XFORMS);
    return true;
}

jxfr_XForm* CopyXForm(const jxfr_XForm* xform)
{
    jxfr_XForm* copy = NewXForm(xform->stepCount);
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(StepsOf(copy), StepsOf(xform), static_cast<std::size_t>(xform->stepCount) * sizeof(Step));
    if (!AppendTitles(copy, xform)) {
        FreeXForm(copy);
        return nullptr;
    }
    return copy;
}

bool IsLiveXForm(const jxfr_XForm* xform)
{
    return xform != nullptr && IsLiveBlock(xform, JTST_XFORMS);
}

int32_t TitleCount(const jxfr_XForm* xform)
{
    return xform->titles != nullptr ? xform->titles->count : 0;
}

const Jtxt_Char* TitleAt(const jxfr_XForm* xform, int32_t index)
{
    const TitleBlock* block = xform->titles;
    if (block == nullptr || index < 0 || index >= block->count) {
        return nullptr;
    }
    return CharsOf(block) + OffsetsOf(block)[index];
}

bool AppendTitle(jxfr_XForm* xform, const Jtxt_Char* title)
{
    const std::u16string_view view(title);
    TitleBlock* grown = BuildTitles(xform->titles, std::span<const std::u16string_view>(&view, 1));
    if (grown == nullptr) {
        return false;
    }
    Release(xform->titles, JTST_HEAP_BLOCKS);
    xform->titles = grown;
    return true;
}

bool AppendTitles(jxfr_XForm* xform, std::span<const std::u16string_view> titles)
{
    if (titles.empty()) {
        return true;
    }
    TitleBlock* grown = BuildTitles(xform->titles, titles);
    if (grown == nullptr) {
        return false;
    }
    Release(xform->titles, JTST_HEAP_BLOCKS);
    xform->titles = grown;
    return true;
}

bool AppendTitles(jxfr_XForm* xform, const jxfr_XForm* from)
{
    const TitleBlock* add = from->titles;
    if (add == nullptr || add->count == 0) {
        return true;
    }
    const TitleBlock* old = xform->titles;
    const int32_t oldCount = CountOf(old);
    const int64_t oldChars = CharCountOf(old);
    TitleBlock* block = GrowTitles(old, oldCount + add->count, oldChars + add->charCount);
    if (block == nullptr) {
        return false;
    }
    int64_t* offsets = OffsetsOf(block);
    Jtxt_Char* out = CharsOf(block);
    for (int32_t i = 0; i < add->count; ++i) {
        offsets[oldCount + i] = oldChars + OffsetsOf(add)[i];
    }
    std::memcpy(out + oldChars, CharsOf(add), static_cast<std::size_t>(add->charCount) * sizeof(Jtxt_Char));
    Release(xform->titles, JTST_HEAP_BLOCKS);
    xform->titles = block;
    return true;
}

void MakeAffine(Step& step, const double coefficients[6])
{
    step = Step{};
    step.kind = JXFR_STEP_AFFINE;
    step.order = 1;
    std::memcpy(step.forward, coefficients, 6 * sizeof(double));
}

void MakeProjective(Step& step, const double coefficients[9])
{
    step = Step{};
    step.kind = JXFR_STEP_PROJECTIVE;
    step.order = 1;
    std::memcpy(step.forward, coefficients, 9 * sizeof(double));
}

void MakePolynomial(Step& step, int32_t order, const double* forwardX, const double* forwardY, const double* inverseX,
                    const double* inverseY)
{
    step = Step{};
    step.kind = JXFR_STEP_POLYNOMIAL;
    step.order = order;
    const int32_t terms = TermCount(order);
    const std::size_t bytes = static_cast<std::size_t>(terms) * sizeof(double);
    std::memcpy(step.forward, forwardX, bytes);
    std::memcpy(step.forward + terms, forwardY, bytes);
    if (inverseX != nullptr && inverseY != nullptr) {
        step.hasInverse = 1;
        std::memcpy(step.inverse, inverseX, bytes);
        std::memcpy(step.inverse + terms, inverseY, bytes);
    }
}

bool CheckLive(const jxfr_XForm* xform, Jerr_ErrorReport** err, const char* function, const char* what, int32_t line)
{
    if (xform == nullptr) {
        Failf(err, function, line, "%s is null", what);
        return false;
    }
    if (!IsLiveBlock(xform, JTST_XFORMS)) {
        Failf(err, function, line, "%s is not a live transform", what);
        return false;
    }
    return true;
}

} // namespace hk::xfr
