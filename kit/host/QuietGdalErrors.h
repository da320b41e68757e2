// While it lives, GDAL's errors on this thread go nowhere: the caller reports one line of its
// own, or tries again another way. Only this thread's handling changes (GDAL's thread-local
// handler stack), and its last error is left as it was before, so that what was quieted is not
// read later as the reason for something else, and a host's own pending error survives.
#ifndef PIECEWISE_KIT_QUIETGDALERRORS_H
#define PIECEWISE_KIT_QUIETGDALERRORS_H

#include <cpl_error.h>

namespace piecewise::kit {

class QuietGdalErrors {
public:
    QuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdalErrors() { CPLPopErrorHandler(); } // then the saved state comes back
    QuietGdalErrors(const QuietGdalErrors&) = delete;
    QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;

private:
    CPLErrorStateBackuper state; // restored after the handler is popped
};

} // namespace piecewise::kit

#endif
