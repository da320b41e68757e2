/*
 * Describes in one table how each kind of step is stored, and converts steps to and from bytes by
 * the rows of that table. Writing a step means finding its row with LayoutOf and passing both to
 * EncodeStep; reading means matching the stored type and text with FindLayout, then passing the
 * row to DecodeStep. The table is built on first use and shared from then on.
 */
#include "jxfr/StepFormat.h"

#include <cstring>
#include <vector>

namespace hk::xfr {

namespace {

constexpr const Jtxt_Char* kAffineType = u"Jxfr_AffineStep";
constexpr const Jtxt_Char* kProjectiveType = u"Jxfr_ProjectiveStep";
constexpr const Jtxt_Char* kPolynomialType = u"Jxfr_PolynomialStep";

// The separator depends on the text, not on i, so a second call continues the list of the first.
// Prefix "c" with count 2 on an empty text gives "14 c0; 14 c1".
void AddItems(std::u16string& text, const char* prefix, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!text.empty()) {
            text += u"; ";
        }
        text += u"14 ";
        for (const char* p = prefix; *p != 0; ++p) {
            text += static_cast<char16_t>(*p);
        }
        for (char c : std::to_string(i)) {
            text += static_cast<char16_t>(c);
        }
    }
}

std::vector<StepLayout> MakeLayouts()
{
    std::vector<StepLayout> layouts;
    std::u16string text;
    AddItems(text, "c", 6);
    layouts.push_back({kAffineType, text, JXFR_STEP_AFFINE, 1, false, 6});
    text.clear();
    AddItems(text, "h", 9);
    layouts.push_back({kProjectiveType, text, JXFR_STEP_PROJECTIVE, 1, false, 9});
    for (int32_t order = 1; order <= 3; ++order) {
        const int32_t terms = TermCount(order);
        text.clear();
        AddItems(text, "x", terms);
        AddItems(text, "y", terms);
        layouts.push_back({kPolynomialType, text, JXFR_STEP_POLYNOMIAL, order, false, 2 * terms});
        // The text is not cleared here: the layout with an inverse set extends the one just
        // stored. For order 1, terms is 3, giving 6 doubles without the inverse set and 12 with
        // it.
        AddItems(text, "ix", terms);
        AddItems(text, "iy", terms);
        layouts.push_back({kPolynomialType, text, JXFR_STEP_POLYNOMIAL, order, true, 4 * terms});
    }
    return layouts;
}

const std::vector<StepLayout>& Layouts()
{
    // Built once, even when threads arrive together, and not changed afterwards, so references and
    // pointers to its rows stay valid for callers to hold.
    static const std::vector<StepLayout> layouts = MakeLayouts();
    return layouts;
}

void PutDouble(double value, unsigned char* out)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        // Shifting the value, not copying its memory, fixes the byte order on every host. 1.0 has
        // the bits 0x3FF0000000000000, so out[7] is 0x3F, out[6] is 0xF0 and the rest are 0.
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

double GetDouble(const unsigned char* in)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        // Widened before the shift, because a byte would promote to int, which cannot be shifted
        // by 32 or more.
        bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

const StepLayout& LayoutOf(const Step& step)
{
    for (const StepLayout& layout : Layouts()) {
        // Order and inverse flag tell only polynomials apart; for the other kinds the kind alone
        // decides.
        if (layout.kind == step.kind && (step.kind != JXFR_STEP_POLYNOMIAL ||
                                         (layout.order == step.order && layout.inverse == (step.hasInverse != 0)))) {
            return layout;
        }
    }
    return Layouts().front(); // not reached: every step has a layout
}

bool IsStepType(std::u16string_view type)
{
    return type == kAffineType || type == kProjectiveType || type == kPolynomialType;
}

const StepLayout* FindLayout(std::u16string_view type, std::u16string_view dictionary)
{
    for (const StepLayout& layout : Layouts()) {
        // An exact match: other spacing or another item order finds nothing.
        if (type == layout.type && dictionary == layout.dictionary) {
            return &layout;
        }
    }
    return nullptr;
}

void EncodeStep(const Step& step, const StepLayout& layout, unsigned char* out)
{
    // With an inverse set, each set takes half of the contents. Order 2 has 24 doubles: forward
    // fills bytes 0 to 95 and inverse bytes 96 to 191.
    const int32_t forward = step.kind == JXFR_STEP_POLYNOMIAL && layout.inverse ? layout.doubles / 2 : layout.doubles;
    for (int32_t i = 0; i < forward; ++i) {
        PutDouble(step.forward[i], out + 8 * i);
    }
    for (int32_t i = forward; i < layout.doubles; ++i) {
        PutDouble(step.inverse[i - forward], out + 8 * i);
    }
}

void DecodeStep(const unsigned char* in, const StepLayout& layout, Step& out)
{
    // Clears the coefficients that this layout does not fill. The input length is not checked
    // here, so the caller must supply layout.doubles * 8 bytes.
    out = Step{};
    out.kind = layout.kind;
    out.order = layout.order;
    out.hasInverse = layout.inverse ? 1 : 0;
    const int32_t forward = layout.inverse ? layout.doubles / 2 : layout.doubles;
    for (int32_t i = 0; i < forward; ++i) {
        out.forward[i] = GetDouble(in + 8 * i);
    }
    for (int32_t i = forward; i < layout.doubles; ++i) {
        out.inverse[i - forward] = GetDouble(in + 8 * i);
    }
}

} // namespace hk::xfr
