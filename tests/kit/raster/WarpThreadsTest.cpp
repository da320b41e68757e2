// Host threads that warp at once: each gets its own result and its own error text, GDAL's
// messages reach the warp that caused them and not the host's handler, and the handler the
// host set is the one in place afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cpl_error.h>
#include <gdal.h>

#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/GdalWarp.h"
#include "support/TestFiles.h"

namespace {

using pwtest::TempFolder;

// What reaches the host's own handler.
struct HostMessages {
    std::atomic<int> count{0};
    std::mutex mutex;
    std::string last;
};

void CPL_STDCALL HostHandler(CPLErr, CPLErrorNum, const char* message)
{
    auto* messages = static_cast<HostMessages*>(CPLGetErrorHandlerUserData());
    std::lock_guard<std::mutex> lock(messages->mutex);
    messages->last = message;
    ++messages->count;
}

// A 10 x 10 grey GeoTIFF of one value: the input plane of kittest::SquarePoints.
void WriteInput(const std::string& path, int value)
{
    GDALAllRegister();
    GDALDatasetH made = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 10, 10, 1, GDT_Byte, nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(GDALFillRaster(GDALGetRasterBand(made, 1), value, 0), CE_None);
    GDALClose(made);
}

// A VRT whose source GDAL opens only when the warp reads it: the error names the file.
std::string MissingSourceVrt(const std::string& missing)
{
    return "<VRTDataset rasterXSize=\"10\" rasterYSize=\"10\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
           "<SimpleSource><SourceFilename>" +
           missing +
           "</SourceFilename><SourceProperties RasterXSize=\"10\" RasterYSize=\"10\" DataType=\"Byte\"/>"
           "</SimpleSource></VRTRasterBand></VRTDataset>\n";
}

int CentreValue(const std::string& path)
{
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (dataset == nullptr) {
        return -1;
    }
    uint8_t value = 0;
    const int column = GDALGetRasterXSize(dataset) / 2, row = GDALGetRasterYSize(dataset) / 2;
    CPLErr read = GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, column, row, 1, 1, &value, 1, 1, GDT_Byte, 0, 0);
    GDALClose(dataset);
    return read == CE_None ? value : -1;
}

TEST(WarpThreads, EachHostThreadGetsItsOwnResultAndErrorAndTheHostKeepsItsHandler)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    TempFolder folder;
    const piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    for (int t = 0; t < kThreads; ++t) {
        WriteInput(folder / ("in" + std::to_string(t) + ".tif"), 10 + t);
    }
    HostMessages host;
    CPLErrorHandler before = CPLSetErrorHandlerEx(HostHandler, &host);

    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string name = std::to_string(t);
            for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
                piecewise::kit::WarpRequest good;
                good.input = folder / ("in" + name + ".tif");
                good.output = folder / ("out" + name + ".tif");
                good.threads = 2;
                good.resampling = "near";
                try {
                    piecewise::kit::WarpSummary summary = piecewise::kit::WarpWithGdal(model.XForm(), good);
                    if (summary.width < 1 || CentreValue(good.output) != 10 + t) {
                        failures[t] = "round " + std::to_string(round) + ": the output is not thread " + name + "'s";
                    }
                } catch (const piecewise::kit::Error& e) {
                    failures[t] = "round " + std::to_string(round) + ": " + e.what();
                }
                // A name of each thread and round: with several threads, GDAL's pool of VRT sources
                // may answer again for a name it failed to open, without a message.
                const std::string missing = folder / ("missing" + name + "-" + std::to_string(round) + ".tif");
                piecewise::kit::WarpRequest bad = good;
                bad.input = folder / ("bad" + name + ".vrt");
                pwtest::WriteText(bad.input, MissingSourceVrt(missing));
                const std::string error = kittest::ErrorOf([&] { piecewise::kit::WarpWithGdal(model.XForm(), bad); });
                const std::string expected = "warp failed: " + missing + ": No such file or directory";
                if (failures[t].empty() && error != expected) {
                    failures[t] = "round " + std::to_string(round) + ": " + error;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
    }
    // Nothing of the warps reached the host, and its handler is the one in place.
    EXPECT_EQ(host.count.load(), 0) << host.last;
    EXPECT_EQ(CPLGetErrorHandlerUserData(), &host);
    CPLError(CE_Failure, CPLE_AppDefined, "the host's own message");
    EXPECT_EQ(host.count.load(), 1);
    EXPECT_EQ(host.last, "the host's own message");
    CPLSetErrorHandler(before);
    CPLErrorReset();
}

// The session leaves the calling thread's last error as the host had it.
TEST(WarpThreads, AWarpLeavesTheThreadsLastErrorAsItWas)
{
    TempFolder folder;
    const piecewise::kit::Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    pwtest::WriteText(folder / "bad.vrt", MissingSourceVrt(folder / "missing.tif"));
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLError(CE_Warning, CPLE_AppDefined, "the host's pending warning");
    piecewise::kit::WarpRequest bad;
    bad.input = folder / "bad.vrt";
    bad.output = folder / "out.tif";
    EXPECT_NE(kittest::ErrorOf([&] { piecewise::kit::WarpWithGdal(model.XForm(), bad); }), "(no error)");
    EXPECT_EQ(CPLGetLastErrorType(), CE_Warning);
    EXPECT_STREQ(CPLGetLastErrorMsg(), "the host's pending warning");
    CPLPopErrorHandler();
    CPLErrorReset();
}

} // namespace
