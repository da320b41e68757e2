#include "model/ModelFile.h"

#include <string_view>

#include <sys/stat.h>

#include "files/InputFile.h"
#include "host/HostReport.h"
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

std::string EncodeModel(const PiecewiseXForm& model, const std::string& context)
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
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::unique_ptr<PiecewiseXForm> DecodeModel(std::string_view bytes, const std::string& label)
{
    unsigned char* object = nullptr; // owned here until freed below
    JMIF_DESIGN* design = nullptr;   // owned here until destroyed below
    Jerr_ErrorReport* report = nullptr;
    jmif_ObjectDecode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &object, &design, &report);
    ThrowIfReport(report, label + ": not a readable model");
    if (object == nullptr || design == nullptr) {
        ReleaseObject(object, design);
        throw Error(label + ": not a readable model");
    }
    return ModelFromObject(object, design, label);
}

void StoreModel(const PiecewiseXForm& model, const std::string& path)
{
    // Encoded here and written through the tool's own writer, so that a model file is replaced
    // as every other output is (links, devices, modes, signals).
    std::string bytes = EncodeModel(model, path + ": cannot write");
    AtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

std::unique_ptr<PiecewiseXForm> LoadModel(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        throw Error(path + ": cannot open model file");
    }
    if (S_ISDIR(info.st_mode)) {
        throw Error(path + ": is a folder, not a model file");
    }
    RefuseSpecialFile(path);
    unsigned char* object = nullptr; // owned here until freed below
    JMIF_DESIGN* design = nullptr;   // owned here until destroyed below
    Jerr_ErrorReport* report = nullptr;
    jmif_ObjectLoad(path.c_str(), &object, &design, &report);
    ThrowIfReport(report, path + ": not a readable model file");
    if (object == nullptr || design == nullptr) {
        throw Error(path + ": not a readable model file");
    }
    return ModelFromObject(object, design, path);
}

} // namespace piecewise::kit
