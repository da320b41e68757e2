// Internal to jmif: what a design and a dictionary hold.
#ifndef HOSTKIT_JMIF_DESIGN_H
#define HOSTKIT_JMIF_DESIGN_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/jmif.h"

namespace hk::mif {

struct DesignItem {
    int32_t code = 0;
    std::u16string name;
    int32_t offset = 0;
    int32_t size = 0;
    const JMIF_DESIGN* nested = nullptr; // embedded or element design; owned by the same owner as this design
};

} // namespace hk::mif

struct Jmif_DesignBody {
    std::u16string name;
    std::vector<hk::mif::DesignItem> items;
    int32_t objectSize = 0;
    int32_t depth = 1;                     // 1 + the deepest nested design
    Jmif_Dictionary* dictionary = nullptr; // the owner, when made in a dictionary
    const JMIF_DESIGN* carrier = nullptr;  // the standalone design that carries this one, if any
    std::vector<JMIF_DESIGN*> carried;     // owned: the nested designs a standalone design carries
    // Where the transform reader found its two lists in this design, once it has checked the
    // layout (-1 before): a model file reads thousands of transforms through one design, and a
    // design's items do not change once it is made.
    mutable std::atomic<int64_t> xformListOffsets{-1};
};

struct Jmif_Dictionary {
    std::vector<JMIF_DESIGN*> designs; // owned, in order of creation
};

namespace hk::mif {

// A new, empty design handle with its body (counted as a design); null when memory is short.
JMIF_DESIGN* NewDesign(const std::u16string& name);
// Releases a handle and its body only (not the designs it carries).
void DeleteDesign(JMIF_DESIGN* design);
// Computes the item offsets, the object size and the depth. False with the reason in `problem`
// when the object would be too large or the nesting too deep.
bool Lay(JMIF_DESIGN* design, std::string& problem);
// Every design of the tree once, each after the designs it names, in the order a depth-first walk
// of the items first reaches them; the design itself comes last. The stored form uses this order.
std::vector<const JMIF_DESIGN*> TreeOrder(const JMIF_DESIGN* design);
// UTF-8 for messages.
std::string Utf8(const std::u16string& text);
std::string Utf8(const Jtxt_Char* text);

} // namespace hk::mif

#endif
