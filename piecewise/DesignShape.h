// Internal: whether a design lays its objects out as a reader reads them. A name is not a
// layout: the reader reads by fixed offsets, so every design it reads through is compared item
// by item (kind, offset, object size, nested designs) with the shape it expects first.
#ifndef PIECEWISE_DESIGNSHAPE_H
#define PIECEWISE_DESIGNSHAPE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "hostkit/jmif.h"
#include "hostkit/jtxt.h"

namespace piecewise::designs {

struct Shape;

struct ItemShape {
    int32_t code;
    std::size_t offset;
    const Shape* nested; // codes 1 and 514: the embedded or element design's shape; else null
};

struct Shape {
    std::size_t size; // bytes of one object
    std::span<const ItemShape> items;
    const Jtxt_Char* problem; // the message for a design of another layout
};

// Null when the design and every design it nests have the shapes; otherwise the problem of the
// first design found to differ, the outer designs before the ones they nest. A null or dead
// design has no layout to trust and differs from every shape.
const Jtxt_Char* ShapeProblem(const JMIF_DESIGN* design, const Shape& shape);

} // namespace piecewise::designs

#endif
