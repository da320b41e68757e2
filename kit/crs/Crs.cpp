/*
 * Turns CRS definitions given as text into GDAL objects, and those into WKT, titles, URNs or a
 * verdict on equality. Whatever needs a parsed CRS goes through Read, which looks at text from a
 * file for file references before GDAL parses it. Checked wraps Read for callers that need an
 * Error rather than null. Nothing is kept between calls: each one parses its definition anew.
 */
#include "piecewise/kit/Crs.h"

#include <memory>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_spatialref.h>

#include "crs/CrsFileReferences.h"
#include "host/QuietGdalErrors.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

std::string OneLine(const std::string& text)
{
    constexpr size_t longest = 60;
    std::string line = text.substr(0, longest);
    for (char& c : line) {
        // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed, and
        // would be blanked as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    // Compares the full text, since line never exceeds 60 bytes: 60 bytes come back uncut, 61 as
    // the first 60 plus "...".
    return text.size() > longest ? line + "..." : line;
}

// Null when GDAL does not know the definition, or when one from a file names another file (GDAL's
// limits keep it from opening files, PROJ opens grids and init files all the same); refusal then
// says why.
std::unique_ptr<OGRSpatialReference> Read(const std::string& definition, CrsOrigin origin,
                                          std::string* refusal = nullptr)
{
    // Leaves refusal empty, so Checked reports an empty definition as unknown to GDAL, not as
    // refused.
    if (definition.empty()) {
        return nullptr;
    }
    if (origin == CrsOrigin::FileContents) {
        std::string why = WhyNotFromAFile(definition);
        if (!why.empty()) {
            if (refusal != nullptr) {
                *refusal = why;
            }
            return nullptr;
        }
    }
    QuietGdalErrors quiet;
    auto crs = std::make_unique<OGRSpatialReference>();
    // Null limits let SetFromUserInput open files and fetch URLs, which only the command line may
    // ask for.
    CSLConstList limits =
        origin == CrsOrigin::FileContents ? OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get() : nullptr;
    if (crs->SetFromUserInput(definition.c_str(), limits) != OGRERR_NONE) {
        return nullptr;
    }
    return crs;
}

// Never returns null. A filled refusal means the text check stopped the definition; an empty one
// means GDAL could not read it.
std::unique_ptr<OGRSpatialReference> Checked(const std::string& definition, const std::string& context,
                                             CrsOrigin origin)
{
    std::string refusal;
    std::unique_ptr<OGRSpatialReference> crs = Read(definition, origin, &refusal);
    if (!crs && !refusal.empty()) {
        throw Error(context + " " + OneLine(definition) + ": not read, as " + refusal +
                    " and a CRS from inside a file may not");
    }
    if (!crs) {
        throw Error(context + " " + OneLine(definition) + ": not a CRS GDAL knows");
    }
    return crs;
}

std::string WktOf(const OGRSpatialReference& crs, const std::string& definition, const std::string& context)
{
    QuietGdalErrors quiet;
    char* wkt = nullptr;
    const bool written = crs.exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr;
    std::string text = written ? wkt : "";
    // The text is copied by now, and freeing before the throw below keeps a failed export from
    // leaking. CPLFree accepts null.
    CPLFree(wkt);
    if (text.empty()) {
        throw Error(context + " " + OneLine(definition) + ": GDAL cannot write it as WKT");
    }
    return text;
}

struct Authority {
    std::string name;
    std::string code;
};

// Gives both name and code or neither, so callers test the name alone. Takes crs non-const because
// AutoIdentifyEPSG may write the code it finds into it.
Authority AuthorityOf(OGRSpatialReference& crs)
{
    QuietGdalErrors quiet;
    const char* name = crs.GetAuthorityName(nullptr);
    const char* code = crs.GetAuthorityCode(nullptr);
    if (name == nullptr || code == nullptr) {
        // A WKT without an ID (as QGIS writes some) may still be a registered CRS.
        if (crs.AutoIdentifyEPSG() == OGRERR_NONE) {
            name = crs.GetAuthorityName(nullptr);
            code = crs.GetAuthorityCode(nullptr);
        }
    }
    if (name == nullptr || code == nullptr) {
        return {};
    }
    return {name, code};
}

} // namespace

void CheckCrs(const std::string& definition, const std::string& context, CrsOrigin origin)
{
    Checked(definition, context, origin);
}

// Tries the definition first under the limits a model's reader will have, and keeps it word for
// word if it passes. Otherwise it is read with command line rights and stored as WKT: a path to a
// .prj file becomes the CRS in that file.
std::string StorableCrs(const std::string& definition, const std::string& context)
{
    if (Read(definition, CrsOrigin::FileContents)) {
        return definition;
    }
    std::string wkt = WktOf(*Checked(definition, context, CrsOrigin::CommandLine), definition, context);
    // Every later reader of the model would refuse it.
    std::string why = WhyNotFromAFile(wkt);
    // The WKT can still name a grid, for instance one taken over from +nadgrids.
    if (!why.empty()) {
        throw Error(context + " " + OneLine(definition) + ": a model cannot keep it, as " + why +
                    " and a model's CRS is read from a file");
    }
    return wkt;
}

std::string CrsWkt(const std::string& definition, const std::string& context, CrsOrigin origin)
{
    return WktOf(*Checked(definition, context, origin), definition, context);
}

// An unreadable definition does not throw here; the reason goes into the title instead.
std::string CrsTitle(const std::string& definition)
{
    std::string refusal;
    std::unique_ptr<OGRSpatialReference> crs = Read(definition, CrsOrigin::FileContents, &refusal);
    if (!crs) {
        return OneLine(definition) + (refusal.empty() ? " (not a CRS GDAL knows)" : " (not read: " + refusal + ")");
    }
    const char* name = crs->GetName();
    Authority authority = AuthorityOf(*crs);
    std::string title = name != nullptr && *name != '\0' ? name : OneLine(definition);
    if (!authority.name.empty()) {
        title += " (" + authority.name + ":" + authority.code + ")";
    }
    return title;
}

std::string CrsUrn(const std::string& definition)
{
    std::unique_ptr<OGRSpatialReference> crs = Checked(definition, "the model's CRS", CrsOrigin::FileContents);
    Authority authority = AuthorityOf(*crs);
    if (!authority.name.empty()) {
        // The version between the two colons stays empty: EPSG:3067 gives
        // urn:ogc:def:crs:EPSG::3067.
        return "urn:ogc:def:crs:" + authority.name + "::" + authority.code;
    }
    return WktOf(*crs, definition, "the model's CRS");
}

bool SameCrs(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) {
        return a.empty() && b.empty();
    }
    // Equal texts count as the same without parsing, even when GDAL could read neither.
    if (a == b) {
        return true;
    }
    std::unique_ptr<OGRSpatialReference> first = Read(a, CrsOrigin::FileContents);
    std::unique_ptr<OGRSpatialReference> second = Read(b, CrsOrigin::FileContents);
    // Differing texts of which one cannot be read count as different, with no error raised.
    if (!first || !second) {
        return false;
    }
    QuietGdalErrors quiet;
    return first->IsSame(second.get()) != 0;
}

} // namespace piecewise::kit
