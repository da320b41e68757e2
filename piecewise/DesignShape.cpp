#include "DesignShape.h"

namespace piecewise::designs {

namespace {

// The design's own items only; the host answers 0 for a design that is not live.
bool HasItems(const JMIF_DESIGN* design, const Shape& shape)
{
    if (jmif_DesignObjectSize(design) != static_cast<int32_t>(shape.size) ||
        jmif_DesignItemCount(design) != static_cast<int32_t>(shape.items.size())) {
        return false;
    }
    for (std::size_t i = 0; i < shape.items.size(); ++i) {
        const auto item = static_cast<int32_t>(i);
        if (jmif_DesignItemCode(design, item) != shape.items[i].code ||
            jmif_DesignItemOffset(design, item) != static_cast<int32_t>(shape.items[i].offset)) {
            return false;
        }
    }
    return true;
}

} // namespace

const Jtxt_Char* ShapeProblem(const JMIF_DESIGN* design, const Shape& shape)
{
    if (!HasItems(design, shape)) {
        return shape.problem;
    }
    // The recursion follows the expected shapes, which are a few levels deep, not the design.
    for (std::size_t i = 0; i < shape.items.size(); ++i) {
        const Shape* nested = shape.items[i].nested;
        if (nested == nullptr) {
            continue;
        }
        const Jtxt_Char* problem = ShapeProblem(jmif_DesignItemDesign(design, static_cast<int32_t>(i)), *nested);
        if (problem != nullptr) {
            return problem;
        }
    }
    return nullptr;
}

} // namespace piecewise::designs
