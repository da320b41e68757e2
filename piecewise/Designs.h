// Internal: the persisted model's designs, their names and the fixed layout that the writer and
// the reader use byte by byte, and the shapes the reader checks that layout by.
#ifndef PIECEWISE_DESIGNS_H
#define PIECEWISE_DESIGNS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "DesignShape.h"
#include "hostkit/jerr.h"
#include "hostkit/jmif.h"
#include "hostkit/jtxt.h"
#include "Messages.h"

namespace piecewise::designs {

// Arrays rather than pointers to literals: an inline array is one object in the library, so the
// writer hands jmif_DesignCreate the very text that the reader recognises by its address.
inline constexpr Jtxt_Char kVertex[] = u"Jvertex";
inline constexpr Jtxt_Char kPolygon[] = u"Jpolygon";
inline constexpr Jtxt_Char kString[] = u"Jmif_String";
inline constexpr Jtxt_Char kMIFObject[] = u"Jmif_MIFObject";
inline constexpr Jtxt_Char kXForm[] = u"Jxfr_XForm";
inline constexpr Jtxt_Char kModel[] = u"Piecewise_Model";

inline constexpr Jtxt_Char kItemX[] = u"x";
inline constexpr Jtxt_Char kItemY[] = u"y";
inline constexpr Jtxt_Char kItemVertexList[] = u"vertexList";
inline constexpr Jtxt_Char kItemString[] = u"string";
inline constexpr Jtxt_Char kItemType[] = u"type";
inline constexpr Jtxt_Char kItemMIFDictionary[] = u"MIFDictionary";
inline constexpr Jtxt_Char kItemMIFObject[] = u"MIFObject";
inline constexpr Jtxt_Char kItemTitleList[] = u"titleList";
inline constexpr Jtxt_Char kItemXFormList[] = u"xFormList";
inline constexpr Jtxt_Char kItemXForms[] = u"xforms";
inline constexpr Jtxt_Char kItemSourceRegions[] = u"sourceRegions";
inline constexpr Jtxt_Char kItemDestinationRegions[] = u"destinationRegions";

// Byte offsets of the lists and element sizes.
inline constexpr std::size_t kModelXForms = 0;
inline constexpr std::size_t kModelSourceRegions = 16;
inline constexpr std::size_t kModelDestinationRegions = 32;
inline constexpr std::size_t kXFormTitles = 0;
inline constexpr std::size_t kXFormSteps = 16;
inline constexpr std::size_t kPolygonVertices = 0;
inline constexpr std::size_t kXFormSize = 32;
inline constexpr std::size_t kPolygonSize = 16;
inline constexpr std::size_t kVertexSize = 16;
inline constexpr std::size_t kStringSize = 16;
inline constexpr std::size_t kMIFObjectSize = 48;
inline constexpr std::size_t kModelSize = 48;
inline constexpr std::size_t kVertexX = 0;
inline constexpr std::size_t kVertexY = 8;
inline constexpr std::size_t kStringText = 0;
inline constexpr std::size_t kMIFObjectType = 0;
inline constexpr std::size_t kMIFObjectDictionary = 16;
inline constexpr std::size_t kMIFObjectContents = 32;

// The records those bytes hold, as the host lays out each design's items; the reader and the
// writer go by the offsets, and these keep the offsets true to the records.
struct VertexRecord {
    double x;
    double y;
};
struct PolygonRecord {
    Jmif_List vertexList;
};
struct XFormRecord {
    Jmif_List titleList;
    Jmif_List xFormList;
};
struct ModelRecord {
    Jmif_List xforms;
    Jmif_List sourceRegions;
    Jmif_List destinationRegions;
};
static_assert(offsetof(ModelRecord, xforms) == kModelXForms);
static_assert(offsetof(ModelRecord, sourceRegions) == kModelSourceRegions);
static_assert(offsetof(ModelRecord, destinationRegions) == kModelDestinationRegions);
static_assert(sizeof(ModelRecord) == kModelSize);
static_assert(offsetof(XFormRecord, titleList) == kXFormTitles);
static_assert(offsetof(XFormRecord, xFormList) == kXFormSteps);
static_assert(sizeof(XFormRecord) == kXFormSize);
static_assert(offsetof(PolygonRecord, vertexList) == kPolygonVertices);
static_assert(sizeof(PolygonRecord) == kPolygonSize);
static_assert(offsetof(VertexRecord, x) == kVertexX);
static_assert(offsetof(VertexRecord, y) == kVertexY);
static_assert(sizeof(VertexRecord) == kVertexSize);
static_assert(offsetof(Jmif_String, string) == kStringText);
static_assert(sizeof(Jmif_String) == kStringSize);
static_assert(offsetof(Jmif_MIFObject, type) == kMIFObjectType);
static_assert(offsetof(Jmif_MIFObject, MIFDictionary) == kMIFObjectDictionary);
static_assert(offsetof(Jmif_MIFObject, MIFObject) == kMIFObjectContents);
static_assert(sizeof(Jmif_MIFObject) == kMIFObjectSize);

// Item codes as 32-bit integers, the type jmif_DesignCreate reads them as.
inline constexpr int32_t kCodeObject = JMIF_ITEM_OBJECT;
inline constexpr int32_t kCodeDouble = JMIF_ITEM_DOUBLE;
inline constexpr int32_t kCodeList = JMIF_ITEM_LIST;
inline constexpr int32_t kCodeContents = JMIF_ITEM_CONTENTS;
inline constexpr int32_t kCodeText = JMIF_ITEM_TEXT;
inline constexpr int32_t kEndOfItems = 0;

// The same layout as the reader checks it before reading through a design of the caller's. The
// names of nested designs are not part of it: the reader reads the elements by layout alone.
inline constexpr ItemShape kVertexItems[] = {{kCodeDouble, kVertexX, nullptr}, {kCodeDouble, kVertexY, nullptr}};
inline constexpr Shape kVertexShape{kVertexSize, kVertexItems, messages::kVertexLayout};
inline constexpr ItemShape kPolygonItems[] = {{kCodeList, kPolygonVertices, &kVertexShape}};
inline constexpr Shape kSourcePolygonShape{kPolygonSize, kPolygonItems, messages::kSourceLayout};
inline constexpr Shape kDestinationPolygonShape{kPolygonSize, kPolygonItems, messages::kDestinationLayout};
inline constexpr ItemShape kStringItems[] = {{kCodeText, kStringText, nullptr}};
inline constexpr Shape kTitleShape{kStringSize, kStringItems, messages::kTitleLayout};
inline constexpr Shape kStepTypeShape{kStringSize, kStringItems, messages::kStepTypeLayout};
inline constexpr ItemShape kMIFObjectItems[] = {{kCodeObject, kMIFObjectType, &kStepTypeShape},
                                                {kCodeText, kMIFObjectDictionary, nullptr},
                                                {kCodeContents, kMIFObjectContents, nullptr}};
inline constexpr Shape kStepShape{kMIFObjectSize, kMIFObjectItems, messages::kStepLayout};
inline constexpr ItemShape kXFormItems[] = {{kCodeList, kXFormTitles, &kTitleShape},
                                            {kCodeList, kXFormSteps, &kStepShape}};
inline constexpr Shape kXFormShape{kXFormSize, kXFormItems, messages::kXFormLayout};
inline constexpr ItemShape kModelItems[] = {{kCodeList, kModelXForms, &kXFormShape},
                                            {kCodeList, kModelSourceRegions, &kSourcePolygonShape},
                                            {kCodeList, kModelDestinationRegions, &kDestinationPolygonShape}};
inline constexpr Shape kModelShape{kModelSize, kModelItems, messages::kModelLayout};

// A list item read from or written into an object; memcpy keeps this free of alignment and
// aliasing assumptions about bytes that the caller owns.
inline Jmif_List ReadList(const unsigned char* object, std::size_t offset)
{
    Jmif_List list;
    std::memcpy(&list, object + offset, sizeof list);
    return list;
}

inline void WriteList(unsigned char* object, std::size_t offset, int32_t count, void* elements)
{
    Jmif_List list{};
    list.count = count;
    list.elements = static_cast<unsigned char*>(elements);
    std::memcpy(object + offset, &list, sizeof list);
}

// The designs, each exactly as the persisted format fixes it. Element designs are named, embedded
// ones passed by handle; each must already exist in the dictionary.
inline JMIF_DESIGN* CreateVertexDesign(Jmif_Dictionary* dictionary, Jerr_ErrorReport** location)
{
    return jmif_DesignCreate(dictionary, kVertex, location, kCodeDouble, kItemX, kCodeDouble, kItemY, kEndOfItems);
}

inline JMIF_DESIGN* CreatePolygonDesign(Jmif_Dictionary* dictionary, Jerr_ErrorReport** location)
{
    return jmif_DesignCreate(dictionary, kPolygon, location, kCodeList, kItemVertexList, kVertex, kEndOfItems);
}

inline JMIF_DESIGN* CreateStringDesign(Jmif_Dictionary* dictionary, Jerr_ErrorReport** location)
{
    return jmif_DesignCreate(dictionary, kString, location, kCodeText, kItemString, kEndOfItems);
}

inline JMIF_DESIGN* CreateMIFObjectDesign(Jmif_Dictionary* dictionary, JMIF_DESIGN* stringDesign,
                                          Jerr_ErrorReport** location)
{
    return jmif_DesignCreate(dictionary, kMIFObject, location, kCodeObject, kItemType, stringDesign, kCodeText,
                             kItemMIFDictionary, kCodeContents, kItemMIFObject, kEndOfItems);
}

inline JMIF_DESIGN* CreateXFormDesign(Jmif_Dictionary* dictionary, Jerr_ErrorReport** location)
{
    return jmif_DesignCreate(dictionary, kXForm, location, kCodeList, kItemTitleList, kString, kCodeList,
                             kItemXFormList, kMIFObject, kEndOfItems);
}

inline JMIF_DESIGN* CreateModelDesign(Jmif_Dictionary* dictionary, Jerr_ErrorReport** location)
{
    return jmif_DesignCreate(dictionary, kModel, location, kCodeList, kItemXForms, kXForm, kCodeList,
                             kItemSourceRegions, kPolygon, kCodeList, kItemDestinationRegions, kPolygon, kEndOfItems);
}

} // namespace piecewise::designs

#endif
