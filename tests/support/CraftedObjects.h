// Stored objects of designs chosen item by item, for tests that hand a reader a layout other than
// the writer's. The builder writes the stored form itself (designs, the object's data, a checksum
// that fits), so a crafted design gets past storage and reaches the reader.
#ifndef PWTEST_CRAFTEDOBJECTS_H
#define PWTEST_CRAFTEDOBJECTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/jmif.h"

namespace pwtest {

struct CraftedItem {
    int32_t code;
    std::u16string name;
    std::u16string nested = {}; // codes 1 and 514: the embedded or element design's name
};

struct CraftedDesign {
    std::u16string name;
    std::vector<CraftedItem> items;
};

// Short names for the item codes, and the writer's items, to build other designs from.
namespace crafted {
inline constexpr int32_t kObject = JMIF_ITEM_OBJECT;
inline constexpr int32_t kDouble = JMIF_ITEM_DOUBLE;
inline constexpr int32_t kList = JMIF_ITEM_LIST;
inline constexpr int32_t kContents = JMIF_ITEM_CONTENTS;
inline constexpr int32_t kText = JMIF_ITEM_TEXT;

inline const CraftedItem kX{kDouble, u"x"};
inline const CraftedItem kY{kDouble, u"y"};
inline const CraftedItem kVertexList{kList, u"vertexList", u"Jvertex"};
inline const CraftedItem kString{kText, u"string"};
inline const CraftedItem kType{kObject, u"type", u"Jmif_String"};
inline const CraftedItem kMIFDictionary{kText, u"MIFDictionary"};
inline const CraftedItem kMIFObject{kContents, u"MIFObject"};
inline const CraftedItem kTitleList{kList, u"titleList", u"Jmif_String"};
inline const CraftedItem kXFormList{kList, u"xFormList", u"Jmif_MIFObject"};
inline const CraftedItem kXForms{kList, u"xforms", u"Jxfr_XForm"};
inline const CraftedItem kSourceRegions{kList, u"sourceRegions", u"Jpolygon"};
inline const CraftedItem kDestinationRegions{kList, u"destinationRegions", u"Jpolygon"};
} // namespace crafted

// The object's design comes last; the others are the designs it names, in any order. Designs it
// does not reach are left out of the stored form.
using CraftedDesigns = std::vector<CraftedDesign>;

// The six designs the model writer makes, as it makes them, the model's last.
CraftedDesigns ModelDesigns();
// The designs of one stored transform, its "Jxfr_XForm" design last.
CraftedDesigns XFormDesigns();
// The design of that name in the set; a test failure, and the object's design, when none has it.
CraftedDesign& DesignNamed(CraftedDesigns& designs, std::u16string_view name);

// The stored form of one object of the last design, filled as a one-piece model would be:
// every list holds one element except a "vertexList", which holds the four corners of the unit
// square ("x" and "y" doubles); a "MIFDictionary" text and any contents hold an identity affine
// step; every other text is "Jxfr_AffineStep" (a step's type, and a title); other doubles are 0.5.
std::vector<unsigned char> CraftedBytes(const CraftedDesigns& designs);
// The same bytes as a file (a test failure when it cannot be written).
void WriteCraftedFile(const std::string& path, const CraftedDesigns& designs);

} // namespace pwtest

#endif
