/*
 * Builds the designs and sample objects for object tests, and compares two objects through their
 * design. Make defines the designs from the innermost outward in one dictionary, and Destroy gives
 * that dictionary up. FillModel writes through fixed byte offsets that must agree with the item
 * order in Make, so a change to one needs a change to the other. SameData works the other way
 * round: it asks the design for offsets and sizes and recurses through nested designs.
 */
#include "JmifSamples.h"

#include <cstring>
#include <limits>
#include <string>

#include "hostkit/jmsc.h"

namespace pwtest {

// After a failure the designs made so far stay in the members, so Destroy is still the way to
// release them.
bool ModelDesigns::Make(Jerr_ErrorReport** err)
{
    dictionary = jmif_DictionaryCreate(err);
    if (dictionary == nullptr)
        return false;
    vertex = jmif_DesignCreate(dictionary, u"Jvertex", err, JMIF_ITEM_DOUBLE, u"x", JMIF_ITEM_DOUBLE, u"y", 0);
    if (vertex == nullptr)
        return false;
    polygon = jmif_DesignCreate(dictionary, u"Jpolygon", err, JMIF_ITEM_LIST, u"vertexList", u"Jvertex", 0);
    if (polygon == nullptr)
        return false;
    string = jmif_DesignCreate(dictionary, u"Jmif_String", err, JMIF_ITEM_TEXT, u"string", 0);
    if (string == nullptr)
        return false;
    // The object item takes the nested design by pointer, while list items give theirs by name. In
    // both forms the nested design is made first, and a 0 ends the items.
    mifObject = jmif_DesignCreate(dictionary, u"Jmif_MIFObject", err, JMIF_ITEM_OBJECT, u"type", string, JMIF_ITEM_TEXT,
                                  u"MIFDictionary", JMIF_ITEM_CONTENTS, u"MIFObject", 0);
    if (mifObject == nullptr)
        return false;
    xform = jmif_DesignCreate(dictionary, u"Jxfr_XForm", err, JMIF_ITEM_LIST, u"titleList", u"Jmif_String",
                              JMIF_ITEM_LIST, u"xFormList", u"Jmif_MIFObject", 0);
    if (xform == nullptr)
        return false;
    model =
        jmif_DesignCreate(dictionary, u"Piecewise_Model", err, JMIF_ITEM_LIST, u"xforms", u"Jxfr_XForm", JMIF_ITEM_LIST,
                          u"sourceRegions", u"Jpolygon", JMIF_ITEM_LIST, u"destinationRegions", u"Jpolygon", 0);
    return model != nullptr;
}

void ModelDesigns::Destroy()
{
    // The designs belong to the dictionary, so their pointers are dead after this call. The reset
    // that follows clears them.
    jmif_DictionaryDestroy(dictionary);
    *this = ModelDesigns{};
}

namespace {

Jmif_Text Text(const char16_t* text)
{
    std::size_t length = std::char_traits<char16_t>::length(text);
    // The extra zeroed unit is the terminator. It is not part of the length, but SameData compares
    // it.
    auto* chars = static_cast<Jtxt_Char*>(jmsc_HeapCalloc(length + 1, sizeof(Jtxt_Char)));
    std::memcpy(chars, text, length * sizeof(Jtxt_Char));
    return Jmif_Text{chars, static_cast<int32_t>(length), 0};
}

Jmif_List List(int32_t count, std::size_t size)
{
    return Jmif_List{count, 0, static_cast<unsigned char*>(jmsc_HeapCalloc(static_cast<std::size_t>(count), size))};
}

void FillPolygon(unsigned char* polygon, int32_t vertices, const std::vector<double>& values, std::size_t& next)
{
    auto& list = *reinterpret_cast<Jmif_List*>(polygon);
    list = List(vertices, 16);
    for (int32_t k = 0; k < vertices; ++k)
        for (int axis = 0; axis < 2; ++axis) {
            // The cursor runs on from one polygon to the next. With nine values and three
            // vertices, the first source polygon takes values 0 to 5 and its destination takes 6,
            // 7, 8, 0, 1, 2. An empty vector would divide by zero.
            const double v = values[next++ % values.size()];
            std::memcpy(list.elements + 16 * k + 8 * axis, &v, 8);
        }
}

} // namespace

void FillModel(unsigned char* model, int32_t pieces, int32_t vertices, const std::vector<double>& values)
{
    auto* lists = reinterpret_cast<Jmif_List*>(model);
    // Element sizes follow the designs: a transform is two 16-byte lists, so 32 bytes, and a
    // polygon is one list, so 16.
    lists[0] = List(pieces, 32);
    lists[1] = List(pieces, 16);
    lists[2] = List(pieces, 16);
    std::size_t next = 0;
    for (int32_t j = 0; j < pieces; ++j) {
        auto* xform = reinterpret_cast<Jmif_List*>(lists[0].elements + 32 * j);
        xform[0] = List(2, 16);
        auto* titles = reinterpret_cast<Jmif_String*>(xform[0].elements);
        titles[0].string = Text(u"piece");
        // The even title has one character that fits in a byte and one that needs both bytes of
        // its unit, so lost or swapped high bytes show.
        titles[1].string = Text(j % 2 == 0 ? u"even \u00e9\u20ac" : u"odd");
        xform[1] = List(1, 48);
        auto* embedded = reinterpret_cast<Jmif_MIFObject*>(xform[1].elements);
        embedded->type.string = Text(u"Affine");
        embedded->MIFDictionary = Text(u"14 c0; 14 c1");
        // The block holds a zero and bytes above 0x7F, so it cannot pass as a C string. The last
        // byte differs between pieces.
        const unsigned char bytes[5] = {0, 1, 0xFE, 0xFF, static_cast<unsigned char>(j)};
        embedded->MIFObject.size = sizeof bytes;
        embedded->MIFObject.bytes = static_cast<unsigned char*>(jmsc_HeapCalloc(sizeof bytes, 1));
        std::memcpy(embedded->MIFObject.bytes, bytes, sizeof bytes);
        FillPolygon(lists[1].elements + 16 * j, vertices, values, next);
        FillPolygon(lists[2].elements + 16 * j, vertices, values, next);
    }
}

std::vector<double> AwkwardDoubles()
{
    const uint64_t payloadNaN = 0x7FF4000000C0FFEEull;
    const uint64_t negativeNaN = 0xFFF8000000000123ull;
    double a;
    double b;
    std::memcpy(&a, &payloadNaN, 8);
    std::memcpy(&b, &negativeNaN, 8);
    // The order matters: the storage round trip expects the first three values to be negative
    // zero, zero and the payload NaN.
    return {-0.0,
            0.0,
            a,
            b,
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::denorm_min(),
            1.0 / 3.0,
            -1e308};
}

bool SameData(const unsigned char* a, const unsigned char* b, const JMIF_DESIGN* design)
{
    const int32_t items = jmif_DesignItemCount(design);
    for (int32_t i = 0; i < items; ++i) {
        const int32_t offset = jmif_DesignItemOffset(design, i);
        const unsigned char* x = a + offset;
        const unsigned char* y = b + offset;
        const JMIF_DESIGN* nested = jmif_DesignItemDesign(design, i);
        switch (jmif_DesignItemCode(design, i)) {
        case JMIF_ITEM_OBJECT:
            if (!SameData(x, y, nested))
                return false;
            break;
        case JMIF_ITEM_DOUBLE:
            // Bytes are compared because == would call two equal NaNs different and would call 0.0
            // and -0.0 the same.
            if (std::memcmp(x, y, 8) != 0)
                return false;
            break;
        case JMIF_ITEM_LIST: {
            const auto& l = *reinterpret_cast<const Jmif_List*>(x);
            const auto& m = *reinterpret_cast<const Jmif_List*>(y);
            // Equal counts are needed before the loop, which indexes both arrays by the first
            // count.
            if (l.count != m.count)
                return false;
            const int32_t size = jmif_DesignObjectSize(nested);
            for (int32_t k = 0; k < l.count; ++k)
                if (!SameData(l.elements + k * size, m.elements + k * size, nested))
                    return false;
            break;
        }
        case JMIF_ITEM_TEXT: {
            const auto& s = *reinterpret_cast<const Jmif_Text*>(x);
            const auto& t = *reinterpret_cast<const Jmif_Text*>(y);
            // A null text and an empty one both have length 0 but count as different data.
            if (s.length != t.length || (s.chars == nullptr) != (t.chars == nullptr))
                return false;
            if (s.chars != nullptr && std::memcmp(s.chars, t.chars, (s.length + 1) * sizeof(Jtxt_Char)) != 0)
                return false;
            break;
        }
        case JMIF_ITEM_CONTENTS: {
            const auto& s = *reinterpret_cast<const Jmif_Contents*>(x);
            const auto& t = *reinterpret_cast<const Jmif_Contents*>(y);
            // Empty contents may have a null pointer, which must not reach memcmp.
            if (s.size != t.size ||
                (s.size > 0 && std::memcmp(s.bytes, t.bytes, static_cast<std::size_t>(s.size)) != 0))
                return false;
            break;
        }
        default:
            // An item code without a case here makes the objects unequal instead of being skipped.
            return false;
        }
    }
    return true;
}

} // namespace pwtest
