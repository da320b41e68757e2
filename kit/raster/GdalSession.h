// GDAL for the length of one call into the kit: drivers registered when the host has none, and
// GDAL's failure messages kept instead of printed (the kit reports one line of its own). Only
// the calling thread's handling changes, through GDAL's thread-local handler stack: the host's
// own handler, and every other thread's, stay as they are.
#ifndef PIECEWISE_KIT_GDALSESSION_H
#define PIECEWISE_KIT_GDALSESSION_H

#include <mutex>
#include <string>

#include <cpl_error.h>

namespace piecewise::kit {

class GdalSession {
public:
    GdalSession();
    ~GdalSession(); // the thread's handler and last error as they were before
    GdalSession(const GdalSession&) = delete;
    GdalSession& operator=(const GdalSession&) = delete;

    // GDAL's first failure message since the session began, or fallback.
    std::string FirstError(const std::string& fallback) const;

    // While it lives, GDAL's messages on the calling thread go to the session too: for the kit's
    // code on GDAL's own threads, which do not inherit the session's handler.
    class Routed {
    public:
        explicit Routed(GdalSession& session);
        ~Routed();
        Routed(const Routed&) = delete;
        Routed& operator=(const Routed&) = delete;
    };

private:
    static void CPL_STDCALL Collect(CPLErr kind, CPLErrorNum number, const char* message);
    CPLErrorStateBackuper hostState; // first: saved before the session clears it
    mutable std::mutex mutex;
    std::string first;
};

// The calling thread's last GDAL failure message, or fallback.
std::string LastGdalError(const std::string& fallback);

// Closes the dataset, writing what it holds: false when GDAL failed at that.
bool CloseDataset(void* dataset);

// While it lives, GDAL writes no .aux.xml beside the files this thread creates: they would sit
// beside the temporary names.
class ScopedNoSideFiles {
public:
    ScopedNoSideFiles();
    ~ScopedNoSideFiles();
    ScopedNoSideFiles(const ScopedNoSideFiles&) = delete;
    ScopedNoSideFiles& operator=(const ScopedNoSideFiles&) = delete;

private:
    std::string previous;
    bool hadPrevious = false;
};

} // namespace piecewise::kit

#endif
