/*
 * Gathers GDAL's failure messages for one call into the kit and holds the helpers that depend on
 * GDAL's per-thread state. Handlers are pushed and popped as a stack, so a session or Routed must
 * end on the thread that began it, the latest first. Collect may run on several threads at once,
 * which is why the message is guarded by a mutex.
 */
#include "raster/GdalSession.h"

#include <cpl_conv.h>
#include <gdal.h>

namespace piecewise::kit {

namespace {

// Registered by the first session when the host has registered no driver; a host that chose its
// drivers keeps its choice.
void RegisterDriversWhenNone()
{
    // Without the lock, two first sessions on different threads could both count zero drivers and
    // both register them.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (GDALGetDriverCount() == 0) {
        GDALAllRegister();
    }
}

} // namespace

GdalSession::GdalSession()
{
    RegisterDriversWhenNone();
    // The host's last error is already saved in hostState, a member, and comes back after the
    // destructor's body has popped the handler.
    CPLErrorReset();
    CPLPushErrorHandlerEx(Collect, this);
}

GdalSession::~GdalSession()
{
    CPLPopErrorHandler();
}

GdalSession::Routed::Routed(GdalSession& session)
{
    CPLPushErrorHandlerEx(Collect, &session);
}

GdalSession::Routed::~Routed()
{
    CPLPopErrorHandler();
}

void CPL_STDCALL GdalSession::Collect(CPLErr kind, CPLErrorNum, const char* message)
{
    if (kind != CE_Failure && kind != CE_Fatal) {
        return; // warnings and debug output are not the kit's to show
    }
    auto* self = static_cast<GdalSession*>(CPLGetErrorHandlerUserData());
    if (self == nullptr || message == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Keeps the earliest message, since later failures are often only consequences of it.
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
    // The error state is what tells whether the close failed, so an older failure must be cleared
    // first. Any message still wanted has to be read before this call.
    CPLErrorReset();
    GDALClose(dataset);
    return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

ScopedNoSideFiles::ScopedNoSideFiles()
{
    // Null means that this thread has no setting of its own, which is not the same as an empty
    // one.
    const char* value = CPLGetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
    hadPrevious = value != nullptr;
    previous = hadPrevious ? value : "";
    CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
}

ScopedNoSideFiles::~ScopedNoSideFiles()
{
    // Null removes the thread's setting, so that a process-wide one applies again.
    CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", hadPrevious ? previous.c_str() : nullptr);
}

} // namespace piecewise::kit
