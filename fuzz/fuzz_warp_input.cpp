// Warps an input raster of any kind GDAL reads (VRT text, rasters with control points, nodes a
// warped VRT holds) through a small model: any crash is a finding; a refused input is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "piecewise/kit/Error.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/GdalWarp.h"

namespace {

// Image to map over the corners of a 64 x 48 image, bent a little so that there are pieces.
const piecewise::kit::Model& FuzzModel()
{
    static const piecewise::kit::Model model = [] {
        const std::vector<piecewise::kit::PointPair> points = {{{0, 0}, {1000, 500}},
                                                               {{64, 0}, {1128, 500}},
                                                               {{0, 48}, {1000, 404}},
                                                               {{64, 48}, {1128, 404}},
                                                               {{32, 24}, {1065, 451}}};
        return piecewise::kit::Fit(points).model;
    }();
    return model;
}

// The output goes to a folder of its own, made once; the input lives in memory.
const std::string& OutputFolder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz_warp_input.XXXXXX";
        const char* made = mkdtemp(name);
        if (made == nullptr) {
            std::abort();
        }
        return std::string(made);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sources a VRT names are opened by GDAL as asked; the fuzzer's own files are enough of those.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    GDALSetCacheMax64(16 * 1024 * 1024); // GDAL's block cache would otherwise grow to a share of the RAM
    CPLSetErrorHandler(CPLQuietErrorHandler);
    const std::string input = "/vsimem/fuzz_warp_input/input";
    std::vector<GByte> bytes(data, data + size);
    VSILFILE* file = VSIFileFromMemBuffer(input.c_str(), bytes.data(), static_cast<vsi_l_offset>(bytes.size()), FALSE);
    if (file == nullptr) {
        return 0;
    }
    VSIFCloseL(file);
    // Tens of thousands of bands, which a few bytes of TIFF can claim, make GDAL's warper slow but
    // not unsafe: the fuzzer looks for faults, so such inputs are passed over.
    GDALAllRegister(); // the probe runs before the kit has registered the drivers
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH probe = GDALOpenEx(input.c_str(), GDAL_OF_RASTER, nullptr, nullptr, nullptr);
    CPLPopErrorHandler();
    const bool manyBands = probe != nullptr && GDALGetRasterCount(probe) > 64;
    if (probe != nullptr) {
        GDALClose(probe);
    }
    if (manyBands) {
        VSIUnlink(input.c_str());
        return 0;
    }
    piecewise::kit::WarpRequest request;
    request.input = input;
    request.output = OutputFolder() + "/out.tif";
    request.size = piecewise::kit::Size{16, 12}; // small, whatever the input claims
    request.threads = 2;                         // clones through the serializer
    request.workingMemoryBytes = 4.0 * 1024 * 1024;
    try {
        piecewise::kit::WarpWithGdal(FuzzModel().XForm(), request);
    } catch (const piecewise::kit::Error&) {
        // refused: not a finding
    }
    VSIUnlink(input.c_str());
    VSIUnlink(request.output.c_str());
    return 0;
}
