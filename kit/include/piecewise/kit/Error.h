// The one way the kit signals a failure: one line of text that names what failed, ending with
// the host's report chain when the failure came from one. Nothing thrown here crosses the class
// or the C API: they report, and the kit turns their reports into this.
#ifndef PIECEWISE_KIT_ERROR_H
#define PIECEWISE_KIT_ERROR_H

#include <stdexcept>
#include <string>

#include "piecewise/kit/Api.h"

namespace piecewise::kit {

class PIECEWISE_KIT_API Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, std::string hostReports = {});
    ~Error() override;
    // The host's reports, newest first, joined by ": "; empty when no host report was involved.
    const std::string& ReportChain() const { return reportChain; }

private:
    std::string reportChain;
};

} // namespace piecewise::kit

#endif
