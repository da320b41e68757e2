/*
 * Builds the models that the persistence tests store and lets them look inside the raw persisted
 * object. Write fills a PersistedPair through the model's own writer, and ListAt and ElementAt
 * then walk the object by byte offsets while TextOf and BytesOf copy contents out of it. MakeChain
 * and ModelOver supply inputs from host objects, and ScratchFolder gives the stored files a place.
 * Reports from host calls become non-fatal test failures, so a helper still returns after one and
 * its caller has to check what it got.
 */
#include "PersistSupport.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "hostkit/jmsc.h"
#include "support/Reports.h"

namespace pwtest {

// The object goes first because freeing it needs its design. Both pointers end up null, so an
// explicit call followed by the destructor releases nothing twice.
void PersistedPair::Release()
{
    if (object_ != nullptr) {
        OwnedReport report;
        jmif_ObjectFree(&object_, design_, report.Location());
        EXPECT_FALSE(report) << DescribeChain(report.Get());
        object_ = nullptr;
    }
    if (design_ != nullptr) {
        jmif_DesignDestroy(design_);
        design_ = nullptr;
    }
}

void Write(const PiecewiseXForm& model, PersistedPair& pair)
{
    OwnedReport report;
    model.ConvertToMIFable(pair.ObjectOut(), pair.DesignOut(), report.Location());
    EXPECT_FALSE(report) << DescribeChain(report.Get());
    EXPECT_NE(pair.Object(), nullptr);
    EXPECT_NE(pair.Design(), nullptr);
}

// Copies only the list header, and memcpy avoids assuming that the offset is aligned for
// Jmif_List. The elements pointer in the copy is still the object's own, so it must not outlive
// the object.
Jmif_List ListAt(const unsigned char* object, std::size_t offset)
{
    Jmif_List list;
    std::memcpy(&list, object + offset, sizeof list);
    return list;
}

// Overwrites the first four bytes of the list, which relies on the count being the first member of
// Jmif_List. The elements pointer stays as it was, whatever count is set.
void SetListCount(unsigned char* object, std::size_t offset, int32_t count)
{
    std::memcpy(object + offset, &count, sizeof count);
}

// Element 2 of a list with 32-byte elements starts at byte 64. The index must lie below the list's
// count.
unsigned char* ElementAt(const Jmif_List& list, int32_t i, std::size_t size)
{
    return list.elements + static_cast<std::size_t>(i) * size;
}

std::u16string TextOf(const Jmif_Text& text)
{
    if (text.chars == nullptr) {
        return {};
    }
    // The stored length decides where the text ends, so no terminator is needed and embedded zeros
    // are kept.
    return std::u16string(text.chars, static_cast<std::size_t>(text.length));
}

std::vector<unsigned char> BytesOf(const Jmif_Contents& contents)
{
    if (contents.bytes == nullptr) {
        return {};
    }
    return std::vector<unsigned char>(contents.bytes, contents.bytes + contents.size);
}

std::string Utf8Of(const std::u16string& text)
{
    return Utf8(text.c_str());
}

XFormPtr MakeChain(int steps, const std::vector<std::u16string>& titles)
{
    std::vector<XFormPtr> parts;
    for (int k = 0; k < steps; ++k) {
        // The scale grows with k, so kinds that repeat still differ: step 0 is an affine with
        // scale 1 and offset 3, step 3 an affine with scale 1.75 and offset 6.
        const double s = 1.0 + 0.25 * k;
        OwnedReport report;
        jxfr_XForm* step = nullptr;
        switch (k % 3) {
        case 0: {
            const double affine[6] = {s, 0.125, 3.0 + k, -0.0625, s, -2.5};
            step = jxfr_AffineCreate(affine, report.Location());
            break;
        }
        case 1: {
            const double projective[9] = {s, 0.0, 1.0, 0.0, s, -1.0, 0.001, 0.002, 1.0};
            step = jxfr_ProjectiveCreate(projective, report.Location());
            break;
        }
        default: {
            // First-degree polynomials with their exact inverse. For k = 2, s is 1.5: x = 2 maps
            // to 0.5 + 3 = 3.5, and back to -1/3 + 3.5/1.5 = 2.
            const double x[3] = {0.5, s, 0.0};
            const double y[3] = {-0.5, 0.0, s};
            const double ix[3] = {-0.5 / s, 1.0 / s, 0.0};
            const double iy[3] = {0.5 / s, 0.0, 1.0 / s};
            step = jxfr_PolynomialCreate(1, x, y, ix, iy, report.Location());
            break;
        }
        }
        EXPECT_FALSE(report) << DescribeChain(report.Get());
        parts.emplace_back(step);
    }
    // The chain is created from borrowed pointers; parts keeps the steps alive during that call
    // and frees them on return.
    std::vector<const jxfr_XForm*> pointers;
    for (const XFormPtr& part : parts) {
        pointers.push_back(part.get());
    }
    OwnedReport report;
    XFormPtr chain(jxfr_ChainCreate(static_cast<int32_t>(pointers.size()), pointers.data(), report.Location()));
    EXPECT_FALSE(report) << DescribeChain(report.Get());
    for (const std::u16string& title : titles) {
        jxfr_XFormAddTitle(chain.get(), title.c_str(), report.Location());
        EXPECT_FALSE(report) << DescribeChain(report.Get());
    }
    return chain;
}

// The piece count comes from xforms alone, so the three vectors must be equally long. A null
// region entry means that the piece has none on that side. The casts only satisfy the
// constructor's non-const arrays.
PiecewiseXForm ModelOver(const std::vector<const jxfr_XForm*>& xforms, const std::vector<const Jmos_Region*>& sources,
                         const std::vector<const Jmos_Region*>& destinations)
{
    std::vector<jxfr_XForm*> x;
    std::vector<Jmos_Region*> s;
    std::vector<Jmos_Region*> d;
    for (const jxfr_XForm* xform : xforms) {
        x.push_back(const_cast<jxfr_XForm*>(xform));
    }
    for (const Jmos_Region* region : sources) {
        s.push_back(const_cast<Jmos_Region*>(region));
    }
    for (const Jmos_Region* region : destinations) {
        d.push_back(const_cast<Jmos_Region*>(region));
    }
    return PiecewiseXForm(static_cast<int32_t>(x.size()), x.data(), s.data(), d.data());
}

std::vector<unsigned char> Encoded(const unsigned char* object, const JMIF_DESIGN* design)
{
    OwnedReport report;
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    jmif_ObjectEncode(object, design, &bytes, &size, report.Location());
    EXPECT_FALSE(report) << DescribeChain(report.Get());
    std::vector<unsigned char> result;
    // A failed encode leaves bytes null and yields an empty vector. Otherwise the bytes are
    // copied, so the host's buffer can be freed here.
    if (bytes != nullptr) {
        result.assign(bytes, bytes + size);
    }
    jmsc_HeapFree(bytes);
    return result;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pwpersist-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no scratch folder";
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code remove_all reports a failure there instead of throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace pwtest
