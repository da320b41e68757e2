#include "model/ModelFile.h"

#include <string_view>

#include <sys/stat.h>

#include "files/InputFile.h"
#include "host/HostReport.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {
void ReleaseObject(unsigned char*& object, JMIF_DESIGN* design) {
    Jerr_ErrorReport* ignored = nullptr;
    if (object != nullptr) {
        jmif_ObjectFree(&object, design, &ignored);
        jerr_DeleteErrorReportEx(&ignored);
    }
    jmif_DesignDestroy(design);
}
} // namespace

void StoreModel(const PiecewiseXForm& model, const std::string& path) {
    unsigned char* object = nullptr; // owned here until freed below
    JMIF_DESIGN* design = nullptr;   // owned here until destroyed below
    Jerr_ErrorReport* report = nullptr;
    model.ConvertToMIFable(&object, &design, &report);
    if (report == nullptr && (object == nullptr || design == nullptr)) {
        ReleaseObject(object, design);
        throw Error(path + ": cannot write: the model gave no object");
    }
    // Encoded here and written through the tool's own writer, so that a model file is replaced
    // as every other output is (links, devices, modes, signals).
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
    ThrowIfReport(report, path + ": cannot write");
    if (bytes == nullptr) {
        throw Error(path + ": cannot write: the model gave no bytes");
    }
    AtomicFile file(path);
    file.Write(std::string_view(reinterpret_cast<const char*>(bytes), size));
    file.Commit();
}

std::unique_ptr<PiecewiseXForm> LoadModel(const std::string& path) {
    struct stat info{};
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
    auto model = std::make_unique<PiecewiseXForm>();
    model->ConvertFromMIFable(object, design, &report);
    ReleaseObject(object, design);
    ThrowIfReport(report, path + ": not a piecewise model");
    if (model->PieceCount() < 1) {
        throw Error(path + ": not a piecewise model (no pieces)");
    }
    return model;
}

} // namespace piecewise::kit
