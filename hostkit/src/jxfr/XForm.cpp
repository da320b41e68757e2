/*
 * Packs transform steps and titles into counted heap blocks and reads them back. A transform's
 * steps go in as working records through NewXForm or ReplaceSteps, lie packed behind the header,
 * and come out through Unpack or StepsOf. Because packed steps differ in length, reaching one
 * means walking from the first, each header telling where the next begins. Titles sit in a second
 * block that is never enlarged in place: an append builds a bigger block, then releases the old
 * one and swaps the pointer. The functions here take no lock on a transform.
 */
#include "jxfr/XForm.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "support/Support.h"

namespace hk::xfr {

namespace {

// Doubles a step stores: its forward set, and the inverse set of a polynomial that has one.
int32_t StoredDoubles(const Step& step)
{
    const int32_t forward = ForwardCount(step);
    // A polynomial of order 2 has 6 terms per axis, so 12 doubles forward and 24 with its inverse.
    return step.kind == JXFR_STEP_POLYNOMIAL && step.hasInverse != 0 ? 2 * forward : forward;
}

std::size_t StoredBytes(std::span<const Step> steps)
{
    std::size_t bytes = 0;
    for (const Step& step : steps) {
        // An affine step adds 16 + 6 * 8 = 64 bytes and a projective one 16 + 9 * 8 = 88, so one
        // of each gives 152.
        bytes += sizeof(StoredStep) + static_cast<std::size_t>(StoredDoubles(step)) * sizeof(double);
    }
    return bytes;
}

// The bytes of the transform's steps, walked from the first.
std::size_t StoredBytes(const jxfr_XForm* xform)
{
    // The sizes come from the stored headers, so these must be filled in before this is called.
    const StoredStep* step = FirstStepOf(xform);
    for (int32_t i = 0; i < xform->stepCount; ++i) {
        step = NextOf(step);
    }
    return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(step) -
                                    reinterpret_cast<const unsigned char*>(FirstStepOf(xform)));
}

// Packs the steps after the header, which has room for them.
void Store(jxfr_XForm* xform, std::span<const Step> steps)
{
    auto* at = reinterpret_cast<unsigned char*>(xform + 1);
    for (const Step& step : steps) {
        StoredStep header{step.kind, step.order, step.hasInverse, StoredDoubles(step)};
        std::memcpy(at, &header, sizeof header);
        at += sizeof header;
        const int32_t forward = ForwardCount(step);
        std::memcpy(at, step.forward, static_cast<std::size_t>(forward) * sizeof(double));
        at += static_cast<std::size_t>(forward) * sizeof(double);
        // The count exceeds the forward set only when StoredDoubles doubled it, so this test
        // agrees with the size the block was given.
        if (header.doubleCount > forward) {
            std::memcpy(at, step.inverse, static_cast<std::size_t>(forward) * sizeof(double));
            at += static_cast<std::size_t>(forward) * sizeof(double);
        }
    }
}

// The character count includes one terminator per title: "ab" and "c" make 2 titles and 5
// characters, so 16 + 2 * 8 + 5 * 2 = 42 bytes.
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
    // The characters start behind the last offset, so their place depends on the count, which must
    // be set before this is called.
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
        // Offsets and characters are copied apart because the larger count moves the characters
        // further back. The old offsets stay valid, being relative to the start of the characters.
        // The old block is left for the caller to release.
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
        // The extra one is the terminator, so even an empty title takes a character and gets an
        // offset of its own.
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
        // With 5 characters already held, appending "xy" records offset 5, writes its terminator
        // at 7 and leaves the next title to start at 8.
        offsets[index++] = at;
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!title.empty()) {
            std::memcpy(out + at, title.data(), title.size() * sizeof(Jtxt_Char));
        }
        at += static_cast<int64_t>(title.size());
        out[at++] = 0; // the block is zero-filled already; written for clarity of the layout
    }
    return block;
}

} // namespace

int32_t ForwardCount(int32_t kind, int32_t order)
{
    switch (kind) {
    case JXFR_STEP_AFFINE:
        return 6;
    case JXFR_STEP_PROJECTIVE:
        return 9;
    default:
        // Any kind other than the two above is sized as a polynomial; order 3 gives 2 * 10 = 20,
        // which fills a working step's array.
        return 2 * TermCount(order);
    }
}

const StoredStep* StoredStepAt(const jxfr_XForm* xform, int32_t index)
{
    const StoredStep* step = FirstStepOf(xform);
    // The cost grows with the index, so a pass over every step is cheaper with NextOf, as in
    // StepsOf. The index is not checked here.
    for (int32_t i = 0; i < index; ++i) {
        step = NextOf(step);
    }
    return step;
}

Step Unpack(const StoredStep* stored)
{
    // Clearing the step first leaves zeros in the coefficients that its kind does not use.
    Step step{};
    step.kind = stored->kind;
    step.order = stored->order;
    step.hasInverse = stored->hasInverse;
    const int32_t forward = ForwardCount(stored->kind, stored->order);
    std::memcpy(step.forward, ValuesOf(stored), static_cast<std::size_t>(forward) * sizeof(double));
    if (stored->doubleCount > forward) {
        std::memcpy(step.inverse, ValuesOf(stored) + forward, static_cast<std::size_t>(forward) * sizeof(double));
    }
    return step;
}

std::vector<Step> StepsOf(const jxfr_XForm* xform)
{
    std::vector<Step> steps;
    steps.reserve(static_cast<std::size_t>(xform->stepCount));
    const StoredStep* stored = FirstStepOf(xform);
    for (int32_t i = 0; i < xform->stepCount; ++i) {
        steps.push_back(Unpack(stored));
        stored = NextOf(stored);
    }
    return steps;
}

jxfr_XForm* NewXForm(std::span<const Step> steps)
{
    // The count is stored in 32 bits, so a longer list is refused before anything is allocated. An
    // empty list is accepted and gives a header alone.
    if (steps.size() > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    auto* xform = static_cast<jxfr_XForm*>(Allocate(1, sizeof(jxfr_XForm) + StoredBytes(steps), JTST_XFORMS));
    if (xform == nullptr) {
        return nullptr;
    }
    xform->stepCount = static_cast<int32_t>(steps.size());
    xform->titles = nullptr;
    Store(xform, steps);
    return xform;
}

bool ReplaceSteps(jxfr_XForm* xform, std::span<const Step> steps)
{
    // Equal totals are enough because Store rewrites the headers too: an affine and a projective
    // step may trade places, both orders taking 152 bytes. Pointers to stored steps taken earlier
    // may then no longer point at a header.
    if (steps.size() != static_cast<std::size_t>(xform->stepCount) || StoredBytes(steps) != StoredBytes(xform)) {
        return false;
    }
    Store(xform, steps);
    return true;
}

bool FreeXForm(jxfr_XForm* xform)
{
    if (xform == nullptr) {
        return true;
    }
    // Taking the block out of the registry comes before any read of it, so a stale pointer is
    // refused by address alone, and of two threads freeing the same transform only one goes on.
    if (!TakeBlock(xform, JTST_XFORMS)) {
        CountMisuse();
        return false;
    }
    // The titles go first, since their pointer lies in the block freed next.
    Release(xform->titles, JTST_HEAP_BLOCKS);
    FreeTaken(xform, JTST_XFORMS);
    return true;
}

jxfr_XForm* CopyXForm(const jxfr_XForm* xform)
{
    const std::size_t bytes = sizeof(jxfr_XForm) + StoredBytes(xform);
    auto* copy = static_cast<jxfr_XForm*>(Allocate(1, bytes, JTST_XFORMS));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, xform, bytes);
    // The byte copy brought along the source's title pointer. Without this reset, AppendTitles
    // would release the source's titles, and so would FreeXForm on the failure path.
    copy->titles = nullptr;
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
    // The pointer leads into the title block, so it is good only until the next append or the
    // transform's release.
    return CharsOf(block) + OffsetsOf(block)[index];
}

bool AppendTitle(jxfr_XForm* xform, const Jtxt_Char* title)
{
    // The view ends at the first zero unit, and title must not be null.
    const std::u16string_view view(title);
    TitleBlock* grown = BuildTitles(xform->titles, std::span<const std::u16string_view>(&view, 1));
    if (grown == nullptr) {
        return false;
    }
    // Releasing only after the new block is complete keeps the transform unchanged on failure, and
    // lets title point into this transform's own titles.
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
    // Both transforms may be the same one, which doubles its titles: everything is read from the
    // old block before it is released below.
    TitleBlock* block = GrowTitles(old, oldCount + add->count, oldChars + add->charCount);
    if (block == nullptr) {
        return false;
    }
    int64_t* offsets = OffsetsOf(block);
    Jtxt_Char* out = CharsOf(block);
    for (int32_t i = 0; i < add->count; ++i) {
        // Each offset moves up by the characters already present: with 5 held, added offsets 0 and
        // 3 become 5 and 8.
        offsets[oldCount + i] = oldChars + OffsetsOf(add)[i];
    }
    std::memcpy(out + oldChars, CharsOf(add), static_cast<std::size_t>(add->charCount) * sizeof(Jtxt_Char));
    Release(xform->titles, JTST_HEAP_BLOCKS);
    xform->titles = block;
    return true;
}

void MakeAffine(Step& step, const double coefficients[6])
{
    // The step is cleared before the copy, so the coefficients must not point into it. The same
    // holds for the other two constructors.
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
    // The order must be 1 to 3 for the sets to fit. At order 2, X fills places 0 to 5 and Y places
    // 6 to 11.
    const int32_t terms = TermCount(order);
    const std::size_t bytes = static_cast<std::size_t>(terms) * sizeof(double);
    std::memcpy(step.forward, forwardX, bytes);
    std::memcpy(step.forward + terms, forwardY, bytes);
    // An inverse needs both axes; if just one is given, it is ignored and the step has no inverse
    // set.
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
    // The check looks up the address without reading the block, so it can also be asked about a
    // pointer already freed.
    if (!IsLiveBlock(xform, JTST_XFORMS)) {
        Failf(err, function, line, "%s is not a live transform", what);
        return false;
    }
    return true;
}

} // namespace hk::xfr
