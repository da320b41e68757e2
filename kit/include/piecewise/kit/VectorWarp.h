// Vector layers through a model, on OGR: any source OGR reads, any format it writes. Every
// layer's fields, field types, FIDs (where the driver keeps them), geometry type, Z and M carry
// over; x and y go through the model with every segment split at the piece boundaries
// (SegmentSplit.h); curves are made into lines first. The output is written beside OUT under a
// temporary name and placed when whole, so a failure leaves an existing OUT as it was.
#ifndef PIECEWISE_KIT_VECTORWARP_H
#define PIECEWISE_KIT_VECTORWARP_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/SegmentSplit.h"

namespace piecewise::kit {

struct VectorWarpRequest {
    std::string input;
    std::string output;
    std::string format;                      // OGR driver short name; empty: from output's extension
    std::vector<std::string> layers;         // empty: every layer
    std::string newLayerName;                // -nln: the output layer's name (one layer only)
    std::vector<std::string> layerOptions;   // -lco NAME=VALUE
    std::vector<std::string> datasetOptions; // -dsco NAME=VALUE
    std::string where;                       // -where: an attribute filter
    std::vector<std::string> selectFields;   // -select: the fields kept (empty: all)
    bool skipFailures = false;               // a feature without an image is dropped and counted
    bool overwrite = false;                  // replace an existing OUT (else refused)
    SegmentSplitOptions split;               // inverse, split, tolerance
    std::string crs;                         // the output's CRS; empty: the model's output CRS
    std::optional<ModelCrs> modelCrs;        // the model's CRSs where a host keeps them apart (else its Crs())
};

struct VectorLayerSummary {
    std::string name;        // as written
    int64_t features = 0;    // written
    int64_t skipped = 0;     // without an image, dropped under skipFailures
    int64_t madeInvalid = 0; // valid in, invalid out (a folded or flat piece)
    int64_t linearised = 0;  // curves made into lines
};

struct VectorWarpSummary {
    std::string driver;
    std::vector<VectorLayerSummary> layers;
    std::vector<std::string> notes; // for people: what was done that a user should know
    std::vector<std::string> files; // every file placed
};

// Throws Error naming the layer and FID of a feature without an image (unless skipFailures),
// or what OGR refused; OUT is then as it was.
PIECEWISE_KIT_API VectorWarpSummary WarpVector(const Model& model, const VectorWarpRequest& request);

// One geometry as ISO WKB through the splitter, returned as ISO WKB of the same type (curves
// made into lines, Z and M kept). Returns false, out unspecified, when a point has no image.
// Throws Error for WKB OGR does not read.
PIECEWISE_KIT_API bool WarpWkb(const SegmentSplitter& splitter, const std::vector<unsigned char>& wkb,
                               std::vector<unsigned char>& out);

} // namespace piecewise::kit

#endif
