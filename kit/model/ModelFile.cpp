#include "model/ModelFile.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include "files/InputFile.h"
#include "host/HostReport.h"
#include "model/ModelMetadata.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {
void ReleaseObject(unsigned char*& object, JMIF_DESIGN* design)
{
    Jerr_ErrorReport* ignored = nullptr;
    if (object != nullptr) {
        jmif_ObjectFree(&object, design, &ignored);
        jerr_DeleteErrorReportEx(&ignored);
    }
    jmif_DesignDestroy(design);
}

bool StartsWithMetadata(const std::string& path)
{
    char start[16] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false; // the host's reader reports it
    }
    const size_t read = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    return HasMetadataHeader(std::string_view(start, read));
}

// A model file's bytes while they are decoded: uninitialised, so that they are written once (by
// the read) rather than twice.
class FileBytes {
public:
    explicit FileBytes(std::size_t capacity)
        : bytes_(std::make_unique_for_overwrite<char[]>(capacity))
        , capacity_(capacity)
    {}

    char* Data() { return bytes_.get(); }
    std::size_t Capacity() const { return capacity_; }
    std::string_view View(std::size_t size) const { return std::string_view(bytes_.get(), size); }
    void Release()
    {
        bytes_.reset();
        capacity_ = 0;
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_;
};

struct ReadBytes {
    FileBytes bytes;
    std::size_t size;
};

// The whole file, read in one go into a buffer of the size the file had when it was looked at
// (and on to its end, should it have grown since): a 15 MB model grown by doubling copied its
// bytes over and over.
ReadBytes ReadModelBytes(const std::string& path, std::size_t expected)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw Error(path + ": cannot open");
    }
    FileBytes bytes(expected + 1);
    std::size_t read = std::fread(bytes.Data(), 1, bytes.Capacity(), file.get());
    while (read == bytes.Capacity()) {
        FileBytes larger(2 * bytes.Capacity());
        std::memcpy(larger.Data(), bytes.Data(), read);
        bytes = std::move(larger);
        read += std::fread(bytes.Data() + read, 1, bytes.Capacity() - read, file.get());
    }
    if (std::ferror(file.get()) != 0) {
        throw Error(path + ": cannot read");
    }
    return {std::move(bytes), read};
}

// Takes object and design over.
std::unique_ptr<PiecewiseXForm> ModelFromObject(unsigned char* object, JMIF_DESIGN* design, const std::string& label)
{
    Jerr_ErrorReport* report = nullptr;
    auto model = std::make_unique<PiecewiseXForm>();
    model->ConvertFromMIFable(object, design, &report);
    ReleaseObject(object, design);
    ThrowIfReport(report, label + ": not a piecewise model");
    if (model->PieceCount() < 1) {
        throw Error(label + ": not a piecewise model (no pieces)");
    }
    return model;
}
} // namespace

std::string EncodeModel(const PiecewiseXForm& model, const std::string& context, const ModelCrs& crs)
{
    unsigned char* object = nullptr; // owned here until freed below
    JMIF_DESIGN* design = nullptr;   // owned here until destroyed below
    Jerr_ErrorReport* report = nullptr;
    model.ConvertToMIFable(&object, &design, &report);
    if (report == nullptr && (object == nullptr || design == nullptr)) {
        ReleaseObject(object, design);
        throw Error(context + ": the model gave no object");
    }
    unsigned char* bytes = nullptr; // owned here until freed below
    size_t size = 0;
    if (report == nullptr) {
        jmif_ObjectEncode(object, design, &bytes, &size, &report);
    }
    ReleaseObject(object, design);
    struct FreeBytes {
        unsigned char* bytes;
        ~FreeBytes() { jmsc_HeapFree(bytes); }
    } freeBytes{bytes};
    ThrowIfReport(report, context);
    if (bytes == nullptr) {
        throw Error(context + ": the model gave no bytes");
    }
    return WithMetadata(std::string_view(reinterpret_cast<const char*>(bytes), size), crs);
}

namespace {
// The decoded object of a model file and its CRS; object and design are taken over by
// ModelFromObject.
struct DecodedModelFile {
    unsigned char* object;
    JMIF_DESIGN* design;
    ModelCrs crs;
};

DecodedModelFile DecodeObject(std::string_view bytes, const std::string& label)
{
    SplitModelFile split = SplitMetadata(bytes, label);
    unsigned char* object = nullptr; // owned here until handed on
    JMIF_DESIGN* design = nullptr;   // owned here until handed on
    Jerr_ErrorReport* report = nullptr;
    jmif_ObjectDecode(reinterpret_cast<const unsigned char*>(split.object.data()), split.object.size(), &object,
                      &design, &report);
    ThrowIfReport(report, label + ": not a readable model");
    if (object == nullptr || design == nullptr) {
        ReleaseObject(object, design);
        throw Error(label + ": not a readable model");
    }
    return {object, design, std::move(split.crs)};
}
} // namespace

StoredModel DecodeModelFile(std::string_view bytes, const std::string& label)
{
    DecodedModelFile decoded = DecodeObject(bytes, label);
    return {ModelFromObject(decoded.object, decoded.design, label), std::move(decoded.crs)};
}

void StoreModel(const PiecewiseXForm& model, const std::string& path, const ModelCrs& crs)
{
    // Encoded here and written through the tool's own writer, so that a model file is replaced
    // as every other output is (links, devices, modes, signals).
    std::string bytes = EncodeModel(model, path + ": cannot write", crs);
    AtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

std::unique_ptr<PiecewiseXForm> LoadModel(const std::string& path)
{
    return LoadModelFile(path).xform;
}

StoredModel LoadModelFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        throw Error(path + ": cannot open model file");
    }
    if (S_ISDIR(info.st_mode)) {
        throw Error(path + ": is a folder, not a model file");
    }
    RefuseSpecialFile(path);
    if (StartsWithMetadata(path)) {
        ReadBytes read = ReadModelBytes(path, static_cast<std::size_t>(info.st_size));
        DecodedModelFile decoded = DecodeObject(read.bytes.View(read.size), path);
        // The file's bytes are no longer needed: let them go before the model is built beside
        // the decoded object, where the load's memory peaks.
        read.bytes.Release();
        return {ModelFromObject(decoded.object, decoded.design, path), std::move(decoded.crs)};
    }
    // Files without metadata go to the host's own file reader, as they always did.
    unsigned char* object = nullptr; // owned here until freed below
    JMIF_DESIGN* design = nullptr;   // owned here until destroyed below
    Jerr_ErrorReport* report = nullptr;
    jmif_ObjectLoad(path.c_str(), &object, &design, &report);
    ThrowIfReport(report, path + ": not a readable model file");
    if (object == nullptr || design == nullptr) {
        throw Error(path + ": not a readable model file");
    }
    return {ModelFromObject(object, design, path), {}};
}

} // namespace piecewise::kit
