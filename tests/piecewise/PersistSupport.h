// Helpers for the tests of the persisted model: owning an object with its design, reading an
// object by its fixed layout, chains with titles, and a scratch folder for stored files.
#ifndef PWTEST_PERSISTSUPPORT_H
#define PWTEST_PERSISTSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/jmif.h"
#include "hostkit/jxfr.h"
#include "piecewise/PiecewiseXForm.h"
#include "support/Models.h"

namespace pwtest {

// Offsets and sizes of the persisted model, as the tests read it.
inline constexpr std::size_t kXFormsAt = 0;
inline constexpr std::size_t kSourcesAt = 16;
inline constexpr std::size_t kDestinationsAt = 32;
inline constexpr std::size_t kTitlesAt = 0;
inline constexpr std::size_t kStepsAt = 16;
inline constexpr std::size_t kXFormElement = 32;
inline constexpr std::size_t kPolygonElement = 16;
inline constexpr std::size_t kVertexElement = 16;
inline constexpr std::size_t kStringElement = 16;
inline constexpr std::size_t kMIFObjectElement = 48;

// An object with its design, owned here: released with jmif_ObjectFree, then jmif_DesignDestroy.
class PersistedPair {
public:
    PersistedPair() = default;
    PersistedPair(const PersistedPair&) = delete;
    PersistedPair& operator=(const PersistedPair&) = delete;
    ~PersistedPair() { Release(); }

    unsigned char** ObjectOut() { return &object_; }
    JMIF_DESIGN** DesignOut() { return &design_; }
    unsigned char* Object() const { return object_; }
    JMIF_DESIGN* Design() const { return design_; }
    void Release();

private:
    unsigned char* object_ = nullptr; // owned
    JMIF_DESIGN* design_ = nullptr;   // owned
};

// Writes the model into pair; fails the test (and leaves pair empty) when the writer reports.
void Write(const PiecewiseXForm& model, PersistedPair& pair);

// A list item of an object (or of an element) at a byte offset.
Jmif_List ListAt(const unsigned char* object, std::size_t offset);
void SetListCount(unsigned char* object, std::size_t offset, int32_t count);
// Element i of a list whose elements are `size` bytes.
unsigned char* ElementAt(const Jmif_List& list, int32_t i, std::size_t size);

std::u16string TextOf(const Jmif_Text& text);
std::vector<unsigned char> BytesOf(const Jmif_Contents& contents);
std::string Utf8Of(const std::u16string& text);

// A chain of `steps` steps (affine, projective, polynomial, affine, ... in turn, each a
// different map) carrying the given titles in order.
XFormPtr MakeChain(int steps, const std::vector<std::u16string>& titles);

// A model over the given host objects (borrowed; the model makes its own copies).
PiecewiseXForm ModelOver(const std::vector<const jxfr_XForm*>& xforms, const std::vector<const Jmos_Region*>& sources,
                         const std::vector<const Jmos_Region*>& destinations);

// The byte string that jmif_ObjectEncode makes of an object with its design.
std::vector<unsigned char> Encoded(const unsigned char* object, const JMIF_DESIGN* design);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace pwtest

#endif
