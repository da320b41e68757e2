// GDAL for the length of one command: drivers registered, its messages kept instead of printed
// (the command reports one line of its own), and no side files beside the outputs.
#ifndef PIECEWISE_KIT_GDALSESSION_H
#define PIECEWISE_KIT_GDALSESSION_H

#include <mutex>
#include <string>

#include <cpl_error.h>

namespace piecewise::kit {

class GdalSession {
public:
    GdalSession();
    ~GdalSession(); // puts the previous error handler back
    GdalSession(const GdalSession&) = delete;
    GdalSession& operator=(const GdalSession&) = delete;

    // GDAL's first failure message since the session began, or fallback.
    std::string FirstError(const std::string& fallback) const;

private:
    static void CPL_STDCALL Collect(CPLErr kind, CPLErrorNum number, const char* message);
    CPLErrorHandler previous = nullptr;
    void* previousData = nullptr;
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
