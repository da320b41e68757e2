/*
 * Creates, searches and releases dictionaries, each owning the designs that DesignCreate adds to
 * it. Designs leave only when the whole dictionary is destroyed, which keeps the pointers between
 * them valid until then.
 */
#include <new>

#include "jmif/Design.h"
#include "jmif/Mif.h"
#include "support/Support.h"

namespace hk::mif {

Jmif_Dictionary* DictionaryCreate(Jerr_ErrorReport** err)
{
    void* block = hk::Allocate(1, sizeof(Jmif_Dictionary), JTST_DICTIONARIES);
    if (block == nullptr) {
        HK_FAIL(err, "jmif_DictionaryCreate", "No memory");
        return nullptr;
    }
    // The block comes from hk::Allocate, so the object is built in place and must end with an
    // explicit destructor call and hk::Release, not with delete.
    return new (block) Jmif_Dictionary();
}

bool IsLiveDictionary(const Jmif_Dictionary* dictionary)
{
    return dictionary != nullptr && hk::IsLiveBlock(dictionary, JTST_DICTIONARIES);
}

bool DictionaryDestroy(Jmif_Dictionary* dictionary, Jerr_ErrorReport** err)
{
    if (dictionary == nullptr)
        return true;
    if (!IsLiveDictionary(dictionary)) {
        hk::CountMisuse();
        HK_FAIL(err, "jmif_DictionaryDestroy", "not a live dictionary");
        return false;
    }
    // Later designs may point to earlier ones that are already gone, which does no harm because
    // DeleteDesign doesn't follow item pointers.
    for (JMIF_DESIGN* design : dictionary->designs)
        DeleteDesign(design);
    dictionary->~Jmif_Dictionary();
    hk::Release(dictionary, JTST_DICTIONARIES);
    return true;
}

const JMIF_DESIGN* DictionaryFind(const Jmif_Dictionary* dictionary, const Jtxt_Char* name)
{
    if (dictionary == nullptr || name == nullptr)
        return nullptr;
    const std::u16string_view wanted(name);
    // DesignCreate refuses repeated names, so the first match is the only one.
    for (const JMIF_DESIGN* design : dictionary->designs)
        if (design->body->name == wanted)
            return design;
    return nullptr;
}

} // namespace hk::mif

extern "C" {

JHK_API Jmif_Dictionary* jmif_DictionaryCreate(Jerr_ErrorReport** err)
{
    return hk::Entry("jmif_DictionaryCreate", {JTST_jmif_DictionaryCreate, nullptr, nullptr, 0, 0}, err,
                     static_cast<Jmif_Dictionary*>(nullptr), [&] { return hk::mif::DictionaryCreate(err); });
}

JHK_API void jmif_DictionaryDestroy(Jmif_Dictionary* dictionary)
{
    // A release still releases under an injected fault, and has no error argument to report to.
    const hk::Call call{JTST_jmif_DictionaryDestroy, dictionary, nullptr, 0, 0, hk::Faults::kNone};
    hk::Entry("jmif_DictionaryDestroy", call, nullptr, [&] { hk::mif::DictionaryDestroy(dictionary, nullptr); });
}

} // extern "C"
