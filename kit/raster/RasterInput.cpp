#include "raster/RasterInput.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include <dirent.h>

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include "crs/CrsFileReferences.h"
#include "files/InputFile.h"
#include "host/QuietGdalErrors.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

// Deeper than VRTs of VRTs go in practice; a chain beyond it is refused rather than followed.
constexpr int kDeepestVrtNesting = 16;
// A VRT is XML text of modest size; a larger "VRT" is not read for this check.
constexpr vsi_l_offset kLargestVrtBytes = 64 * 1024 * 1024;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// GDAL looks for a raster's companions by its name: NAME.aux.xml, NAME.msk, NAME.ovr, STEM.aux,
// STEM.pgw, STEM.wld, STEM.prj, STEM_rpc.txt, in either case. Every name of the folder that starts
// so is looked at (stat alone, which never waits).
void RefuseSpecialCompanions(const std::string& path)
{
    const std::string base = BaseName(path);
    const size_t dot = base.find_last_of('.');
    const std::string stem = Lower(dot == std::string::npos || dot == 0 ? base : base.substr(0, dot));
    const std::string folder = FolderOf(path);
    const std::string within = path.find('/') == std::string::npos ? "" : folder + "/";
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    std::vector<std::string> companions;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const std::string lower = Lower(name);
        if (name != base && lower.size() > stem.size() && lower.compare(0, stem.size(), stem) == 0 &&
            (lower[stem.size()] == '.' || lower[stem.size()] == '_')) {
            companions.push_back(within + name);
        }
    }
    closedir(listing);
    for (const std::string& companion : companions) {
        const std::string kind = SpecialKind(companion);
        if (!kind.empty()) {
            throw Error(path + ": not opened, as GDAL would also read " + companion +
                        ", which is not a regular file (" + kind + ")");
        }
    }
}

// The dataset a "vrt://PATH?OPTIONS" connection string opens, or name itself.
std::string WithoutConnection(const std::string& name)
{
    if (!STARTS_WITH_CI(name.c_str(), "vrt://")) {
        return name;
    }
    const size_t query = name.find('?');
    return name.substr(6, query == std::string::npos ? std::string::npos : query - 6);
}

// A name GDAL opens as a dataset over memory it is given the address of (its MEM driver's
// "MEM:::DATAPOINTER=...", the array driver's "NUMPY:::0x..."), anywhere in the name, so that
// one wrapped in another connection string is caught too. From a file, such a name reads
// whatever the process holds at that address.
bool NamesMemory(const std::string& name)
{
    const std::string lower = Lower(name);
    return lower.find("mem:::") != std::string::npos || lower.find("numpy:::") != std::string::npos;
}

bool IsVrtText(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text.compare(first, 11, "<VRTDataset") == 0;
}

// The text of a file GDAL would open as a VRT, or empty when it is none (or not there).
std::string VrtFileText(const std::string& path)
{
    VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    std::string text(64, '\0');
    text.resize(VSIFReadL(text.data(), 1, text.size(), file));
    if (!IsVrtText(text) || VSIFSeekL(file, 0, SEEK_END) != 0 || VSIFTellL(file) > kLargestVrtBytes) {
        VSIFCloseL(file);
        return {};
    }
    text.resize(static_cast<size_t>(VSIFTellL(file)));
    VSIFSeekL(file, 0, SEEK_SET);
    text.resize(VSIFReadL(text.data(), 1, text.size(), file));
    VSIFCloseL(file);
    return text;
}

struct XmlTree {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};

struct VrtCheck {
    bool rawVrtBands;
    std::string input; // what the messages name

    void RefuseCrsNamingFiles(const char* definition, const std::string& where) const
    {
        if (definition == nullptr || *definition == '\0') {
            return;
        }
        const std::string why = WhyNotFromAFile(definition);
        if (!why.empty()) {
            throw Error(input + ": " + where + " is not read, as " + why + " and a CRS from inside a file may not");
        }
    }

    // A source's name as GDAL opens it: relative to the VRT's folder when it says so, and the
    // dataset inside a "vrt://" connection string.
    static std::string SourcePath(const CPLXMLNode* node, const std::string& folder)
    {
        std::string name = WithoutConnection(CPLGetXMLValue(node, nullptr, ""));
        if (!name.empty() && name[0] != '/' && !folder.empty() &&
            CPLTestBool(CPLGetXMLValue(node, "relativeToVRT", "0")) && !IsVrtText(name)) {
            name = folder + "/" + name;
        }
        return name;
    }

    void Check(const std::string& text, const std::string& folder, int depth) const
    {
        if (depth > kDeepestVrtNesting) {
            throw Error(input + ": its VRTs nest deeper than " + std::to_string(kDeepestVrtNesting) + " levels");
        }
        std::unique_ptr<CPLXMLNode, XmlTree> root(CPLParseXMLString(text.c_str()));
        if (!root) {
            return; // GDAL cannot read it either
        }
        std::vector<const CPLXMLNode*> pending{root.get()};
        while (!pending.empty()) {
            const CPLXMLNode* node = pending.back();
            pending.pop_back();
            for (const CPLXMLNode* child = node->psChild; child != nullptr; child = child->psNext) {
                pending.push_back(child);
            }
            if (node->eType != CXT_Element) {
                continue;
            }
            if (EQUAL(node->pszValue, "VRTRasterBand") && !rawVrtBands &&
                EQUAL(CPLGetXMLValue(node, "subClass", ""), "VRTRawRasterBand")) {
                throw Error(input + ": a VRT raw raster band would read " +
                            CPLGetXMLValue(node, "SourceFilename", "a file") +
                            " as pixels; raw VRT bands are off for inputs unless allowed");
            }
            if (EQUAL(node->pszValue, "SRS")) {
                RefuseCrsNamingFiles(CPLGetXMLValue(node, nullptr, ""), "the VRT's SRS");
            }
            if (EQUAL(node->pszValue, "GCPList")) {
                RefuseCrsNamingFiles(CPLGetXMLValue(node, "Projection", ""), "the VRT's GCP projection");
            }
            if (EQUAL(node->pszValue, "SourceFilename") || EQUAL(node->pszValue, "SourceDataset")) {
                if (!rawVrtBands && NamesMemory(CPLGetXMLValue(node, nullptr, ""))) {
                    throw Error(input + ": a VRT source names a dataset in the process's memory (" +
                                std::string(CPLGetXMLValue(node, nullptr, "")).substr(0, 40) +
                                "), which would read whatever lies there; such sources are off for inputs unless "
                                "raw VRT bands are allowed");
                }
                const std::string source = SourcePath(node, folder);
                if (IsVrtText(source)) {
                    Check(source, folder, depth + 1);
                } else if (std::string nested = VrtFileText(source); !nested.empty()) {
                    Check(nested, CPLGetPath(source.c_str()), depth + 1);
                }
            }
        }
    }
};

} // namespace

void CheckRasterInput(const std::string& path, bool rawVrtBands)
{
    RefuseSpecialFile(path);
    RefuseSpecialCompanions(path);
    QuietGdalErrors quiet;
    const std::string opened = WithoutConnection(path);
    const std::string text = IsVrtText(opened) ? opened : VrtFileText(opened);
    if (!text.empty()) {
        VrtCheck{rawVrtBands, path}.Check(text, IsVrtText(opened) ? "" : CPLGetPath(opened.c_str()), 0);
    }
}

ScopedUntrustedVrt::ScopedUntrustedVrt(bool rawVrtBands)
{
    if (!rawVrtBands) {
        Set(raw, "NO");
    }
    Set(python, "NO");
}

ScopedUntrustedVrt::~ScopedUntrustedVrt()
{
    for (Previous* previous : {&python, &raw}) {
        if (previous->set) {
            CPLSetThreadLocalConfigOption(previous->name, previous->had ? previous->value.c_str() : nullptr);
        }
    }
}

void ScopedUntrustedVrt::Set(Previous& previous, const char* value)
{
    const char* old = CPLGetThreadLocalConfigOption(previous.name, nullptr);
    previous.had = old != nullptr;
    previous.value = old != nullptr ? old : "";
    previous.set = true;
    CPLSetThreadLocalConfigOption(previous.name, value);
}

} // namespace piecewise::kit
