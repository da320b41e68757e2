#include "model/ModelFile.h"

#include <sys/stat.h>

#include "host/HostReport.h"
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
        throw ToolError(path + ": cannot write: the model gave no object");
    }
    if (report == nullptr) {
        jmif_ObjectStore(path.c_str(), object, design, &report);
    }
    ReleaseObject(object, design);
    ThrowIfReport(report, path + ": cannot write");
}

std::unique_ptr<PiecewiseXForm> LoadModel(const std::string& path) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        throw ToolError(path + ": cannot open model file");
    }
    if (S_ISDIR(info.st_mode)) {
        throw ToolError(path + ": is a folder, not a model file");
    }
    unsigned char* object = nullptr; // owned here until freed below
    JMIF_DESIGN* design = nullptr;   // owned here until destroyed below
    Jerr_ErrorReport* report = nullptr;
    jmif_ObjectLoad(path.c_str(), &object, &design, &report);
    ThrowIfReport(report, path + ": not a readable model file");
    if (object == nullptr || design == nullptr) {
        throw ToolError(path + ": not a readable model file");
    }
    auto model = std::make_unique<PiecewiseXForm>();
    model->ConvertFromMIFable(object, design, &report);
    ReleaseObject(object, design);
    ThrowIfReport(report, path + ": not a piecewise model");
    if (model->PieceCount() < 1) {
        throw ToolError(path + ": not a piecewise model (no pieces)");
    }
    return model;
}

} // namespace piecewise::kit
