/*
 * Checks a live design against an expected record shape: first the design's own name, object size
 * and item count, then each item's code, offset and name in order, going down into nested designs.
 * The first mismatch ends the walk with false.
 */
#include "jmif/Shape.h"

#include <string_view>

#include "jmif/Mif.h"

namespace hk::mif {

namespace {

// Compares the characters, not the addresses. A null on either side is a mismatch, even when both
// are null.
bool SameText(const Jtxt_Char* a, const Jtxt_Char* b)
{
    return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

bool HasItem(const JMIF_DESIGN* design, int32_t index, const ItemShape& item)
{
    if (ItemCode(design, index) != item.code || ItemOffset(design, index) != item.offset ||
        !SameText(ItemName(design, index), item.name)) {
        return false;
    }
    // The recursion follows the expected shape, which is a few levels deep, not the design.
    return item.nested == nullptr || HasShape(ItemDesign(design, index), *item.nested);
}

} // namespace

bool HasShape(const JMIF_DESIGN* design, const DesignShape& shape)
{
    if (!IsLiveDesign(design) || !SameText(design->name, shape.name) || ObjectSize(design) != shape.size ||
        ItemCount(design) != static_cast<int32_t>(shape.items.size())) {
        return false;
    }
    for (std::size_t i = 0; i < shape.items.size(); ++i) {
        if (!HasItem(design, static_cast<int32_t>(i), shape.items[i])) {
            return false;
        }
    }
    return true;
}

} // namespace hk::mif
