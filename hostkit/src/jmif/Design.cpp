/*
 * Builds, copies, inspects and releases designs, whose item offsets and total size are computed
 * once and then only read. The C entry point gathers its variable arguments into entries,
 * DesignCreate checks them against the dictionary, Lay places them, and the dictionary owns the
 * result. Nested designs are shared by pointer and must already be in the same dictionary, so
 * DesignCreate can't form a cycle. DesignCopy takes a whole tree out of its dictionary: the root
 * copy carries all the nested copies and releases them with itself.
 */
#include <algorithm>
#include <cstdarg>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

#include "jmif/Design.h"
#include "jmif/Mif.h"
#include "support/Support.h"

namespace hk::mif {

namespace {

constexpr const char* kCreate = "jmif_DesignCreate";
constexpr const char* kCopy = "jmif_DesignCopy";

// Releases a standalone design and everything it carries.
void DeleteTree(JMIF_DESIGN* design)
{
    // CopyItems puts every nested copy on the root's list, however deep it lies, so one pass is
    // enough. The root goes last because that list lives in its body.
    for (JMIF_DESIGN* carried : design->body->carried)
        DeleteDesign(carried);
    DeleteDesign(design);
}

// Owns a design tree under construction until it is handed out.
struct TreeGuard {
    JMIF_DESIGN* root = nullptr;
    ~TreeGuard()
    {
        if (root != nullptr)
            DeleteTree(root);
    }
    JMIF_DESIGN* Release()
    {
        JMIF_DESIGN* out = root;
        root = nullptr;
        return out;
    }
};

// Copies src's items into dst, copying each nested design once per tree.
bool CopyItems(JMIF_DESIGN* dst, const JMIF_DESIGN* src, JMIF_DESIGN* root,
               std::unordered_map<const JMIF_DESIGN*, JMIF_DESIGN*>& copies, Jerr_ErrorReport** err)
{
    // The copied items point to the source's nested designs until the loop redirects them.
    // Offsets, size and depth don't depend on addresses, so Lay need not run again. A half-done
    // copy can still be deleted, because DeleteDesign doesn't follow item pointers.
    dst->body->items = src->body->items;
    dst->body->objectSize = src->body->objectSize;
    dst->body->depth = src->body->depth;
    for (DesignItem& item : dst->body->items) {
        if (item.nested == nullptr)
            continue;
        auto found = copies.find(item.nested);
        // When two items both name the design Point, the first makes the copy and the second finds
        // it here. Sharing is kept, and the copy grows with the number of different designs, not
        // with the number of paths to them.
        if (found != copies.end()) {
            item.nested = found->second;
            continue;
        }
        JMIF_DESIGN* nested = NewDesign(item.nested->body->name);
        if (nested == nullptr) {
            HK_FAIL(err, kCopy, "No memory");
            return false;
        }
        root->body->carried.push_back(nested);
        // A carrier makes IsStandalone false, so DesignDestroy on a nested copy leaves it to the
        // root.
        nested->body->carrier = root;
        copies.emplace(item.nested, nested);
        // The recursion needs the source design, and the next line overwrites the only pointer to
        // it in this item.
        const JMIF_DESIGN* original = item.nested;
        item.nested = nested;
        if (!CopyItems(nested, original, root, copies, err))
            return false;
    }
    return true;
}

} // namespace

JMIF_DESIGN* NewDesign(const std::u16string& name)
{
    auto* design = static_cast<JMIF_DESIGN*>(hk::Allocate(1, sizeof(JMIF_DESIGN), JTST_DESIGNS));
    if (design == nullptr)
        return nullptr;
    Jmif_DesignBody* body = new (std::nothrow) Jmif_DesignBody();
    if (body == nullptr) {
        hk::Release(design, JTST_DESIGNS);
        return nullptr;
    }
    // Copying the name can throw as well. It is turned into null here, so callers have one kind of
    // failure to handle.
    try {
        body->name = name;
    } catch (const std::bad_alloc&) {
        delete body;
        hk::Release(design, JTST_DESIGNS);
        return nullptr;
    }
    design->body = body;
    // This points into the body's own string, so it lasts as long as the body, and body->name must
    // not change afterwards.
    design->name = body->name.c_str();
    return design;
}

void DeleteDesign(JMIF_DESIGN* design)
{
    // The body was made with new and the handle with hk::Allocate, so each is given back in its
    // own way, the body first because its address is in the handle.
    delete design->body;
    hk::Release(design, JTST_DESIGNS);
}

// Items are placed end to end in the given order, with no padding added: a double, a text and a
// double get the offsets 0, 8 and 8 + sizeof(Jmif_Text). Nested designs must have been laid
// already, as their size and depth are read here. On failure the design's own objectSize and depth
// stay unchanged, though some item offsets may be set.
bool Lay(JMIF_DESIGN* design, std::string& problem)
{
    Jmif_DesignBody& body = *design->body;
    int64_t offset = 0;
    int32_t depth = 1;
    for (DesignItem& item : body.items) {
        switch (item.code) {
        case JMIF_ITEM_OBJECT:
            item.size = item.nested->body->objectSize;
            // The deepest branch counts, not the sum: nested designs of depth 1 and 3 give this
            // one depth 4.
            depth = std::max(depth, item.nested->body->depth + 1);
            break;
        case JMIF_ITEM_DOUBLE:
            item.size = 8;
            break;
        case JMIF_ITEM_LIST:
            // Only the list header lies inside the object. The element size therefore doesn't
            // count, but the depth does, since walks over the tree and its data go through the
            // elements too.
            item.size = static_cast<int32_t>(sizeof(Jmif_List));
            depth = std::max(depth, item.nested->body->depth + 1);
            break;
        case JMIF_ITEM_CONTENTS:
            item.size = static_cast<int32_t>(sizeof(Jmif_Contents));
            break;
        case JMIF_ITEM_TEXT:
            item.size = static_cast<int32_t>(sizeof(Jmif_Text));
            break;
        default:
            problem = "unknown item code " + std::to_string(item.code);
            return false;
        }
        item.offset = static_cast<int32_t>(offset);
        offset += item.size;
        // The sum is 64-bit and checked after each item, so narrowing the next offset or the final
        // size loses nothing. Two embedded objects of 1500000000 bytes reach 3000000000, above
        // 2147483647, and are refused.
        if (offset > std::numeric_limits<int32_t>::max()) {
            problem = "design " + Utf8(body.name) + " is too large";
            return false;
        }
    }
    // This also bounds the recursion in CopyItems, WalkTree and WriteData for designs laid here.
    if (depth > kMaxDepth) {
        problem = "nesting deeper than " + std::to_string(kMaxDepth);
        return false;
    }
    body.objectSize = static_cast<int32_t>(offset);
    body.depth = depth;
    return true;
}

JMIF_DESIGN* DesignCreate(Jmif_Dictionary* dictionary, const Jtxt_Char* name, std::span<const Entry> entries,
                          Jerr_ErrorReport** err)
{
    // Must come first, because DictionaryFind below reads the dictionary after no more than a null
    // check.
    if (!IsLiveDictionary(dictionary)) {
        HK_FAIL(err, kCreate, "not a live dictionary");
        return nullptr;
    }
    if (name == nullptr) {
        HK_FAIL(err, kCreate, "a design needs a name");
        return nullptr;
    }
    const std::u16string designName(name);
    const std::string shown = Utf8(designName);
    // Lengths are in UTF-16 units, so a character outside the basic plane counts as two.
    if (designName.size() > static_cast<std::size_t>(kMaxNameLength)) {
        HK_FAILF(err, kCreate, "design name longer than %d characters", kMaxNameLength);
        return nullptr;
    }
    // List items find their element design by name, so a name may stand for only one design in a
    // dictionary.
    if (DictionaryFind(dictionary, name) != nullptr) {
        HK_FAILF(err, kCreate, "repeated design name %s", shown.c_str());
        return nullptr;
    }
    if (entries.empty()) {
        HK_FAILF(err, kCreate, "design %s has no items", shown.c_str());
        return nullptr;
    }
    if (entries.size() > static_cast<std::size_t>(kMaxItems)) {
        HK_FAILF(err, kCreate, "design %s has more than %d items", shown.c_str(), kMaxItems);
        return nullptr;
    }
    std::vector<DesignItem> items;
    items.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.name == nullptr) {
            HK_FAILF(err, kCreate, "item %zu of design %s has no name", i, shown.c_str());
            return nullptr;
        }
        DesignItem item;
        item.code = entry.code;
        item.name = entry.name;
        const std::string itemShown = Utf8(item.name);
        if (item.name.size() > static_cast<std::size_t>(kMaxNameLength)) {
            HK_FAILF(err, kCreate, "item name longer than %d characters", kMaxNameLength);
            return nullptr;
        }
        // FindItem returns the first match, so a second item with the same name could not be
        // reached by name.
        for (const DesignItem& earlier : items)
            if (earlier.name == item.name) {
                HK_FAILF(err, kCreate, "repeated item name %s in design %s", itemShown.c_str(), shown.c_str());
                return nullptr;
            }
        switch (entry.code) {
        case JMIF_ITEM_OBJECT:
            // Liveness is tested before the body is read. A design from another dictionary is
            // refused because it could be released while this one still points to it; a standalone
            // copy is refused too, as its dictionary is null.
            if (entry.design == nullptr || !IsLiveDesign(entry.design) ||
                entry.design->body->dictionary != dictionary) {
                HK_FAILF(err, kCreate, "the design embedded as %s is not in the dictionary", itemShown.c_str());
                return nullptr;
            }
            item.nested = entry.design;
            break;
        case JMIF_ITEM_LIST:
            // The new design isn't in the dictionary yet, so a list can't name it as its own
            // element: the search gives null and the call fails.
            item.nested = DictionaryFind(dictionary, entry.elementName);
            if (item.nested == nullptr) {
                HK_FAILF(err, kCreate, "unknown design %s for the elements of %s", Utf8(entry.elementName).c_str(),
                         itemShown.c_str());
                return nullptr;
            }
            break;
        case JMIF_ITEM_DOUBLE:
        case JMIF_ITEM_CONTENTS:
        case JMIF_ITEM_TEXT:
            break;
        default:
            HK_FAILF(err, kCreate, "unknown item code %d", entry.code);
            return nullptr;
        }
        items.push_back(std::move(item));
    }
    JMIF_DESIGN* design = NewDesign(designName);
    if (design == nullptr) {
        HK_FAIL(err, kCreate, "No memory");
        return nullptr;
    }
    // From here on, an early return or an exception deletes the design.
    TreeGuard guard{design};
    design->body->items = std::move(items);
    std::string problem;
    if (!Lay(design, problem)) {
        HK_FAIL(err, kCreate, problem.c_str());
        return nullptr;
    }
    design->body->dictionary = dictionary;
    // If push_back throws, the dictionary's list is unchanged and the guard still owns the design.
    // It lets go only once the dictionary holds it, so there is one owner at each point.
    dictionary->designs.push_back(design);
    return guard.Release();
}

JMIF_DESIGN* DesignCopy(const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    if (!IsLiveDesign(design)) {
        HK_FAIL(err, kCopy, "not a live design");
        return nullptr;
    }
    // NewDesign leaves both dictionary and carrier null, which makes the root standalone and
    // leaves its release to the caller, even when the source is itself nested or owned by a
    // dictionary.
    JMIF_DESIGN* root = NewDesign(design->body->name);
    if (root == nullptr) {
        HK_FAIL(err, kCopy, "No memory");
        return nullptr;
    }
    TreeGuard guard{root};
    std::unordered_map<const JMIF_DESIGN*, JMIF_DESIGN*> copies;
    copies.emplace(design, root);
    if (!CopyItems(root, design, root, copies, err))
        return nullptr;
    return guard.Release();
}

// Null succeeds, and a handle that isn't live counts as misuse and fails. A design owned by a
// dictionary or a carrier is left alone and still reported as success, since its owner releases
// it.
bool DesignDestroy(JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    if (design == nullptr)
        return true;
    if (!IsLiveDesign(design)) {
        hk::CountMisuse();
        HK_FAIL(err, "jmif_DesignDestroy", "not a live design");
        return false;
    }
    if (!IsStandalone(design))
        return true;
    DeleteTree(design);
    return true;
}

namespace {
void WalkTree(const JMIF_DESIGN* design, std::vector<const JMIF_DESIGN*>& order,
              std::unordered_map<const JMIF_DESIGN*, bool>& seen)
{
    // Designs are marked on entry but added after their items. If Line has two Point items, the
    // second visit to Point ends here and the order is Point, Line.
    if (!seen.emplace(design, true).second)
        return;
    for (const DesignItem& item : design->body->items)
        if (item.nested != nullptr)
            WalkTree(item.nested, order, seen);
    order.push_back(design);
}
} // namespace

std::vector<const JMIF_DESIGN*> TreeOrder(const JMIF_DESIGN* design)
{
    std::vector<const JMIF_DESIGN*> order;
    std::unordered_map<const JMIF_DESIGN*, bool> seen;
    WalkTree(design, order, seen);
    return order;
}

bool IsLiveDesign(const JMIF_DESIGN* design)
{
    // The order matters: the handle is read only after hk::IsLiveBlock has accepted its address.
    return design != nullptr && hk::IsLiveBlock(design, JTST_DESIGNS) && design->body != nullptr;
}

// Reads the body unchecked, so the design must be live.
bool IsStandalone(const JMIF_DESIGN* design)
{
    return design->body->dictionary == nullptr && design->body->carrier == nullptr;
}

int32_t ObjectSize(const JMIF_DESIGN* design)
{
    return design->body->objectSize;
}
int32_t ItemCount(const JMIF_DESIGN* design)
{
    return static_cast<int32_t>(design->body->items.size());
}

namespace {
const DesignItem* ItemAt(const JMIF_DESIGN* design, int32_t item)
{
    if (item < 0 || item >= ItemCount(design))
        return nullptr;
    return &design->body->items[static_cast<std::size_t>(item)];
}
} // namespace

int32_t ItemCode(const JMIF_DESIGN* design, int32_t item)
{
    const DesignItem* found = ItemAt(design, item);
    // 0 can't be mistaken for an item's code, as it is the value that ends the C argument list.
    return found != nullptr ? found->code : 0;
}
const Jtxt_Char* ItemName(const JMIF_DESIGN* design, int32_t item)
{
    const DesignItem* found = ItemAt(design, item);
    return found != nullptr ? found->name.c_str() : nullptr;
}
int32_t ItemOffset(const JMIF_DESIGN* design, int32_t item)
{
    const DesignItem* found = ItemAt(design, item);
    // 0 is also the true offset of the first item, so a caller can't recognise a bad index by this
    // result; compare with the item count instead.
    return found != nullptr ? found->offset : 0;
}
const JMIF_DESIGN* ItemDesign(const JMIF_DESIGN* design, int32_t item)
{
    const DesignItem* found = ItemAt(design, item);
    // Null also comes back for a valid item that has no nested design, such as a double.
    return found != nullptr ? found->nested : nullptr;
}
int32_t FindItem(const JMIF_DESIGN* design, const Jtxt_Char* name)
{
    if (name == nullptr)
        return -1;
    const std::u16string_view wanted(name);
    for (std::size_t i = 0; i < design->body->items.size(); ++i)
        if (design->body->items[i].name == wanted)
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace hk::mif

namespace {

// Reads the C entries up to the terminating 0. A forgotten terminator cannot be detected; the
// item limit at least stops the reading.
std::vector<hk::mif::Entry> ReadEntries(va_list args, bool& unknownCode, int32_t& badCode)
{
    std::vector<hk::mif::Entry> entries;
    for (;;) {
        // Each code is followed by a name, then by a design for an object or an element design's
        // name for a list. The arguments DOUBLE, "x", LIST, "points", "Point", 0 give two entries.
        // Reading a different number or type here would misplace everything after it.
        const int code = va_arg(args, int);
        if (code == 0)
            break;
        hk::mif::Entry entry;
        entry.code = code;
        entry.name = va_arg(args, const Jtxt_Char*);
        if (code == JMIF_ITEM_OBJECT) {
            entry.design = va_arg(args, const JMIF_DESIGN*);
        } else if (code == JMIF_ITEM_LIST) {
            entry.elementName = va_arg(args, const Jtxt_Char*);
        } else if (code != JMIF_ITEM_DOUBLE && code != JMIF_ITEM_CONTENTS && code != JMIF_ITEM_TEXT) {
            // Its further arguments are unknown, so nothing after it can be read.
            unknownCode = true;
            badCode = code;
            break;
        }
        entries.push_back(entry);
        // Stops one past the limit, not at it, so that DesignCreate sees too many items and
        // refuses them instead of accepting a shortened list.
        if (entries.size() > static_cast<std::size_t>(hk::mif::kMaxItems))
            break;
    }
    return entries;
}

} // namespace

extern "C" {

JHK_API JMIF_DESIGN* jmif_DesignCreate(Jmif_Dictionary* dictionary, const Jtxt_Char* name, Jerr_ErrorReport** err, ...)
{
    va_list args;
    va_start(args, err);
    const hk::Call call{JTST_jmif_DesignCreate, dictionary, name, 0, 0};
    // hk::Entry can return without running the lambda, so va_start and va_end stay outside it and
    // pair up either way.
    JMIF_DESIGN* design = hk::Entry("jmif_DesignCreate", call, err, static_cast<JMIF_DESIGN*>(nullptr), [&] {
        bool unknownCode = false;
        int32_t badCode = 0;
        const std::vector<hk::mif::Entry> entries = ReadEntries(args, unknownCode, badCode);
        // The entries before the unknown code are dropped, so no partial design is made.
        if (unknownCode) {
            HK_FAILF(err, "jmif_DesignCreate", "unknown item code %d", badCode);
            return static_cast<JMIF_DESIGN*>(nullptr);
        }
        return hk::mif::DesignCreate(dictionary, name, std::span<const hk::mif::Entry>(entries), err);
    });
    va_end(args);
    return design;
}

JHK_API JMIF_DESIGN* jmif_DesignCopy(const JMIF_DESIGN* design, Jerr_ErrorReport** err)
{
    return hk::Entry("jmif_DesignCopy", {JTST_jmif_DesignCopy, design, nullptr, 0, 0}, err,
                     static_cast<JMIF_DESIGN*>(nullptr), [&] { return hk::mif::DesignCopy(design, err); });
}

JHK_API void jmif_DesignDestroy(JMIF_DESIGN* design)
{
    // A release still releases under an injected fault, and has no error argument to report to.
    hk::Entry("jmif_DesignDestroy", {JTST_jmif_DesignDestroy, design, nullptr, 0, 0, hk::Faults::kNone}, nullptr,
              [&] { hk::mif::DesignDestroy(design, nullptr); });
}

JHK_API int32_t jmif_DesignObjectSize(const JMIF_DESIGN* design)
{
    // The inner getters read the body unchecked, so each public one tests liveness first and
    // answers 0 or null for a dead handle.
    return hk::mif::IsLiveDesign(design) ? hk::mif::ObjectSize(design) : 0;
}
JHK_API int32_t jmif_DesignItemCount(const JMIF_DESIGN* design)
{
    return hk::mif::IsLiveDesign(design) ? hk::mif::ItemCount(design) : 0;
}
JHK_API int32_t jmif_DesignItemCode(const JMIF_DESIGN* design, int32_t item)
{
    return hk::mif::IsLiveDesign(design) ? hk::mif::ItemCode(design, item) : 0;
}
JHK_API const Jtxt_Char* jmif_DesignItemName(const JMIF_DESIGN* design, int32_t item)
{
    // The text belongs to the design and is valid only until the design is released.
    return hk::mif::IsLiveDesign(design) ? hk::mif::ItemName(design, item) : nullptr;
}
JHK_API int32_t jmif_DesignItemOffset(const JMIF_DESIGN* design, int32_t item)
{
    return hk::mif::IsLiveDesign(design) ? hk::mif::ItemOffset(design, item) : 0;
}
JHK_API const JMIF_DESIGN* jmif_DesignItemDesign(const JMIF_DESIGN* design, int32_t item)
{
    return hk::mif::IsLiveDesign(design) ? hk::mif::ItemDesign(design, item) : nullptr;
}

} // extern "C"
