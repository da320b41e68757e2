/*
 * Holds GDAL's error state for the length of a command. The session installs a handler that
 * collects failures from GDAL's threads, and the free functions read the calling thread's own last
 * error. Both scoped classes restore on destruction what they replaced.
 */
#include "raster/GdalSession.h"

#include <cpl_conv.h>
#include <gdal.h>

namespace piecewise::kit {

GdalSession::GdalSession()
{
    GDALAllRegister();
    CPLErrorReset();
    // Read before the next call replaces it.
    previousData = CPLGetErrorHandlerUserData();
    previous = CPLSetErrorHandlerEx(Collect, this);
}

GdalSession::~GdalSession()
{
    CPLSetErrorHandlerEx(previous, previousData);
}

void CPL_STDCALL GdalSession::Collect(CPLErr kind, CPLErrorNum, const char* message)
{
    if (kind != CE_Failure && kind != CE_Fatal) {
        return; // warnings and debug output are not the command's to show
    }
    auto* self = static_cast<GdalSession*>(CPLGetErrorHandlerUserData());
    if (self == nullptr || message == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Later failures are often consequences of the first, so only the first is kept.
    if (self->first.empty()) {
        self->first = message;
    }
}

std::string GdalSession::FirstError(const std::string& fallback) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return first.empty() ? fallback : first;
}

std::string LastGdalError(const std::string& fallback)
{
    const char* message = CPLGetLastErrorMsg();
    return message != nullptr && *message != '\0' ? std::string(message) : fallback;
}

bool CloseDataset(void* dataset)
{
    // Cleared so that an earlier error does not count against this close, which may still flush
    // data.
    CPLErrorReset();
    GDALClose(dataset);
    return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

ScopedNoSideFiles::ScopedNoSideFiles()
{
    const char* value = CPLGetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
    // Remembers unset apart from empty, since restoring with null removes the option.
    hadPrevious = value != nullptr;
    previous = hadPrevious ? value : "";
    CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
}

ScopedNoSideFiles::~ScopedNoSideFiles()
{
    CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", hadPrevious ? previous.c_str() : nullptr);
}

} // namespace piecewise::kit
