// While it lives, GDAL's errors on this thread go nowhere: the caller reports one line of its
// own, or tries again another way. The last error is cleared when it ends.
#ifndef PIECEWISE_KIT_QUIETGDALERRORS_H
#define PIECEWISE_KIT_QUIETGDALERRORS_H

#include <cpl_error.h>

namespace piecewise::kit {

class QuietGdalErrors {
public:
    QuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdalErrors()
    {
        CPLPopErrorHandler();
        CPLErrorReset();
    }
    QuietGdalErrors(const QuietGdalErrors&) = delete;
    QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

} // namespace piecewise::kit

#endif
