// Internal to hostkit: whether a design lays its objects out as a record that a service reads
// them through. A name is not a layout: a service that casts an object's bytes to its own record
// compares the design with the record's shape first, nested designs included.
#ifndef HOSTKIT_JMIF_SHAPE_H
#define HOSTKIT_JMIF_SHAPE_H

#include <cstdint>
#include <span>

#include "hostkit/jmif.h"

namespace hk::mif {

struct DesignShape;

struct ItemShape {
    int32_t code;
    const Jtxt_Char* name;
    int32_t offset;
    const DesignShape* nested; // codes 1 and 514: the embedded or element design's shape; else null
};

struct DesignShape {
    const Jtxt_Char* name;
    int32_t size; // bytes of one object
    std::span<const ItemShape> items;
};

// True when the design is live and has the shape's name, object size and exactly its items, in
// order, each of the code, name and offset given, and each nested design has its shape in turn.
bool HasShape(const JMIF_DESIGN* design, const DesignShape& shape);

} // namespace hk::mif

#endif
