/*
 * Settles the CRS of a warp's output and whether positions must be reprojected to reach it. The
 * target and the model's CRS are each turned into WKT first, and the choice then rests on which of
 * the two are empty and whether they are the same.
 */
#include "raster/ReprojectionPlan.h"

#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

// A definition from the command line as WKT; the message names the CRS as it was given, after
// the option's name, so that a caller can swap the name for its own.
std::string GivenCrsWkt(const std::string& definition, WarpOption option)
{
    const std::string name = WarpOptionName(option);
    try {
        return CrsWkt(definition, name, CrsOrigin::CommandLine);
    } catch (const Error& e) {
        const std::string message = e.what();
        // A leading option name is cut off, since the exception carries the option itself: "NAME:
        // reason" becomes ": reason", and a message without the name gets the colon put before it.
        throw WarpOptionError(option, message.rfind(name, 0) == 0 ? message.substr(name.size()) : ": " + message);
    }
}

} // namespace

WarpCrs PlanWarpCrs(const WarpOptions& options)
{
    const std::string targetWkt = options.crs.empty() ? std::string() : GivenCrsWkt(options.crs, WarpOption::Crs);
    std::string modelWkt;
    if (!options.assignedCrs.empty()) {
        if (!options.modelCrs.empty()) {
            throw WarpOptionError(WarpOption::AssignedCrs,
                                  " " + options.assignedCrs + ": the model's output is in " +
                                      CrsTitle(options.modelCrs) +
                                      " already; an assigned CRS only names the CRS of a model without one (to "
                                      "reproject, give the output CRS instead)");
        }
        modelWkt = GivenCrsWkt(options.assignedCrs, WarpOption::AssignedCrs);
    } else if (!options.modelCrs.empty()) {
        // No option is at fault here, so an error from CrsWkt passes on without being tied to one.
        modelWkt = CrsWkt(options.modelCrs, "the model's output CRS", CrsOrigin::FileContents);
    }
    WarpCrs chosen;
    // With no target the model's CRS is kept, and it may be empty too; reprojectFromWkt stays
    // empty.
    if (targetWkt.empty()) {
        chosen.outputWkt = modelWkt;
        return chosen;
    }
    if (modelWkt.empty()) {
        throw WarpOptionError(WarpOption::Crs, " " + options.crs +
                                                   ": the model has no CRS to reproject from; assign the model's "
                                                   "CRS too");
    }
    chosen.outputWkt = targetWkt;
    // Even when the CRSs match, the output carries the WKT of the requested one, not the model's.
    if (!SameCrs(modelWkt, targetWkt)) {
        chosen.reprojectFromWkt = modelWkt;
    }
    return chosen;
}

} // namespace piecewise::kit
