/*
 * Builds the stored byte form of a persisted object from a table of designs, so that a test can
 * alter a design and get a file that follows it. CraftedBytes treats the last design as the root:
 * StoredOrder arranges the designs reachable from it, WriteDesigns writes them, and WriteData
 * walks them again to write fixed sample values. Both writers look designs up in the same order
 * object, so the design section and the data agree. The checksum comes last because it covers the
 * bytes before it.
 */
#include "support/CraftedObjects.h"

#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <zlib.h>

namespace pwtest {

namespace {

// The stored form as the common service reads it: magic, version, the designs (each after those
// it names), the object's data item by item, and a CRC-32 of everything before it.
constexpr unsigned char kMagic[8] = {0x89, 'J', 'M', 'I', 'F', 0x0D, 0x0A, 0x1A};
constexpr uint32_t kVersion = 1;

constexpr double kCornerX[4] = {0.0, 1.0, 1.0, 0.0};
constexpr double kCornerY[4] = {0.0, 0.0, 1.0, 1.0};
constexpr double kIdentityStep[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
constexpr char16_t kAffineType[] = u"Jxfr_AffineStep";
constexpr char16_t kAffineDictionary[] = u"14 c0; 14 c1; 14 c2; 14 c3; 14 c4; 14 c5";

// Grows the output byte by byte, so the result has no padding and numbers are stored lowest byte
// first: 0x01020304 becomes 04 03 02 01.
class Bytes {
public:
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
    }
    void U64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i) {
            out_.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
    }
    void Double(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        U64(bits);
    }
    // A name or a text item: its length, then its UTF-16LE code units.
    void Text(std::u16string_view text)
    {
        // The length counts UTF-16 code units, not bytes: u"xforms" stores 6 and then 12 bytes.
        U32(static_cast<uint32_t>(text.size()));
        for (char16_t unit : text) {
            out_.push_back(static_cast<unsigned char>(unit & 0xFF));
            out_.push_back(static_cast<unsigned char>(unit >> 8));
        }
    }
    void Magic()
    {
        for (unsigned char byte : kMagic) {
            out_.push_back(byte);
        }
    }
    void Seal()
    {
        // The inner crc32 call with Z_NULL yields zlib's starting value. The sum is taken before
        // U32 appends it, so it does not cover itself, and nothing may be written afterwards.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), out_.data(), static_cast<uInt>(out_.size()));
        U32(static_cast<uint32_t>(crc));
    }
    std::vector<unsigned char> Take() { return std::move(out_); }

private:
    std::vector<unsigned char> out_;
};

// The designs the object reaches, each after the designs it names, in the order of a depth-first
// walk of the items: the order storage requires.
class StoredOrder {
public:
    // Keeps a reference to the designs and pointers into them, so the vector must outlive this
    // object and not be changed meanwhile. It must not be empty, as the walk starts at its last
    // design.
    explicit StoredOrder(const CraftedDesigns& designs)
        : designs_(designs)
    {
        std::set<std::u16string> entered;
        Walk(designs.back(), entered);
    }
    const std::vector<const CraftedDesign*>& Designs() const { return order_; }
    uint32_t IndexOf(const std::u16string& name) const { return index_.at(name); }
    const CraftedDesign& Named(const std::u16string& name) const { return *order_[IndexOf(name)]; }

private:
    const CraftedDesign* Find(const std::u16string& name) const
    {
        for (const CraftedDesign& design : designs_) {
            if (design.name == name) {
                return &design;
            }
        }
        return nullptr;
    }
    void Walk(const CraftedDesign& design, std::set<std::u16string>& entered)
    {
        // A finished design is in index_, one still being walked only in entered. This test must
        // come first, or a design named twice, such as one shared by two lists, would be reported
        // as a circle.
        if (index_.count(design.name) != 0) {
            return;
        }
        if (!entered.insert(design.name).second) {
            ADD_FAILURE() << "crafted designs name each other in a circle";
            return;
        }
        for (const CraftedItem& item : design.items) {
            if (item.nested.empty()) {
                continue;
            }
            const CraftedDesign* nested = Find(item.nested);
            if (nested == nullptr) {
                ADD_FAILURE() << "a crafted item names a design that is not in the set";
                continue;
            }
            Walk(*nested, entered);
        }
        // Done after the items, so nested designs get lower numbers: if A names B and C, and B
        // names C, the order is C, B, A with indexes 0, 1, 2. The size is read before the push and
        // is therefore this design's own index.
        index_.emplace(design.name, static_cast<uint32_t>(order_.size()));
        order_.push_back(&design);
    }

    const CraftedDesigns& designs_;
    std::vector<const CraftedDesign*> order_;
    std::map<std::u16string, uint32_t> index_;
};

void WriteDesigns(Bytes& bytes, const StoredOrder& order)
{
    bytes.U32(static_cast<uint32_t>(order.Designs().size()));
    for (const CraftedDesign* design : order.Designs()) {
        bytes.Text(design->name);
        bytes.U32(static_cast<uint32_t>(design->items.size()));
        for (const CraftedItem& item : design->items) {
            bytes.U32(static_cast<uint32_t>(item.code));
            bytes.Text(item.name);
            // Only these two kinds carry a design index, and it refers to an entry written earlier
            // in this section.
            if (item.code == JMIF_ITEM_OBJECT || item.code == JMIF_ITEM_LIST) {
                bytes.U32(order.IndexOf(item.nested));
            }
        }
    }
}

// One object's data; `element` is its place in the list that holds it, which picks the corner.
void WriteData(Bytes& bytes, const StoredOrder& order, const CraftedDesign& design, uint32_t element)
{
    for (const CraftedItem& item : design.items) {
        switch (item.code) {
        case JMIF_ITEM_OBJECT:
            WriteData(bytes, order, order.Named(item.nested), element);
            break;
        case JMIF_ITEM_DOUBLE:
            // Elements 0 to 3 give (0,0), (1,0), (1,1) and (0,1), a unit square; a double under
            // any other name is 0.5.
            bytes.Double(item.name == u"x" ? kCornerX[element % 4] : item.name == u"y" ? kCornerY[element % 4] : 0.5);
            break;
        case JMIF_ITEM_LIST: {
            const uint32_t count = item.name == u"vertexList" ? 4 : 1;
            bytes.U32(count);
            for (uint32_t k = 0; k < count; ++k) {
                WriteData(bytes, order, order.Named(item.nested), k);
            }
            break;
        }
        case JMIF_ITEM_TEXT:
            bytes.Text(item.name == u"MIFDictionary" ? kAffineDictionary : kAffineType);
            break;
        case JMIF_ITEM_CONTENTS:
            // The length in bytes, 48 for six doubles, precedes them. The six values match the six
            // items c0 to c5 that kAffineDictionary declares.
            bytes.U64(sizeof kIdentityStep);
            for (double value : kIdentityStep) {
                bytes.Double(value);
            }
            break;
        default:
            ADD_FAILURE() << "crafted item of unknown code " << item.code;
            break;
        }
    }
}

} // namespace

// The root must stay last, since CraftedBytes starts there and XFormDesigns removes it from the
// end.
CraftedDesigns ModelDesigns()
{
    using namespace crafted;
    return {
        {u"Jvertex", {kX, kY}},
        {u"Jpolygon", {kVertexList}},
        {u"Jmif_String", {kString}},
        {u"Jmif_MIFObject", {kType, kMIFDictionary, kMIFObject}},
        {u"Jxfr_XForm", {kTitleList, kXFormList}},
        {u"Piecewise_Model", {kXForms, kSourceRegions, kDestinationRegions}},
    };
}

CraftedDesigns XFormDesigns()
{
    CraftedDesigns designs = ModelDesigns();
    designs.pop_back(); // the transform's design is last now; the region designs are not reached
    return designs;
}

CraftedDesign& DesignNamed(CraftedDesigns& designs, std::u16string_view name)
{
    for (CraftedDesign& design : designs) {
        if (design.name == name) {
            return design;
        }
    }
    ADD_FAILURE() << "no crafted design of that name";
    // A reference has to be returned even after the failure, so the last design stands in; the set
    // must not be empty.
    return designs.back();
}

std::vector<unsigned char> CraftedBytes(const CraftedDesigns& designs)
{
    if (designs.empty()) {
        ADD_FAILURE() << "no crafted design";
        return {};
    }
    const StoredOrder order(designs);
    Bytes bytes;
    bytes.Magic();
    bytes.U32(kVersion);
    WriteDesigns(bytes, order);
    WriteData(bytes, order, designs.back(), 0);
    bytes.Seal();
    return bytes.Take();
}

void WriteCraftedFile(const std::string& path, const CraftedDesigns& designs)
{
    const std::vector<unsigned char> bytes = CraftedBytes(designs);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failed flush show in the stream state.
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

} // namespace pwtest
