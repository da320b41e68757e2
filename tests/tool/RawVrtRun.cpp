// A VRT input's raw raster band reads any local file as pixels: warp and fit refuse one, however
// it is reached (directly, by a relative path, through a VRT source, inline, through vrt://),
// unless --allow-raw-vrt says otherwise; so do sources in the process's memory (MEM:::,
// NUMPY:::). Ordinary VRTs (sources, GCP lists) are read as ever.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunApp;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

// VRT files are built as XML text in a fresh folder, the tool is run on them as a command, and its
// exit code, message and output files are checked. RawBand and SourcedBand make the documents, and
// their results nest: one can be saved to a file that another names as its source, or be passed
// through XmlEscaped and placed directly in the source element. The fixture supplies the rest,
// namely a text file to be read as pixels, a fitted model for warp and a plain raster.
const char kSecret[] = "the private note";

// The offsets make pixel (x, y) the byte at 4 * y + x of the file, so the 4 x 4 raster covers
// bytes 0 to 15. The note is 16 characters long and fills it exactly.
std::string RawBand(const std::string& file, const std::string& subclass = "VRTRawRasterBand")
{
    return "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"" +
           subclass + "\"><SourceFilename relativetoVRT=\"1\">" + file +
           "</SourceFilename><ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>4</LineOffset>"
           "</VRTRasterBand></VRTDataset>";
}

// The source text goes in as it is, so a source that is itself XML must pass through XmlEscaped
// first. An empty gcps leaves a dataset without control points, enough for warp with a model but
// not for fit.
std::string SourcedBand(const std::string& source, const std::string& gcps = "")
{
    return "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\">" + gcps +
           "<VRTRasterBand dataType=\"Byte\" band=\"1\"><SimpleSource><SourceFilename relativeToVRT=\"1\">" + source +
           "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>";
}

// Goes through the input once, character by character, so the ampersand of an entity just written
// is not escaped again.
std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return out;
}

// The raster's four corners under X = 100 + 2 * Pixel and Y = 50 - 2 * Line, the same pairs that
// SetUp writes to g.txt.
const char kGcps[] = "<GCPList><GCP Id=\"1\" Pixel=\"0\" Line=\"0\" X=\"100\" Y=\"50\"/>"
                     "<GCP Id=\"2\" Pixel=\"4\" Line=\"0\" X=\"108\" Y=\"50\"/>"
                     "<GCP Id=\"3\" Pixel=\"0\" Line=\"4\" X=\"100\" Y=\"42\"/>"
                     "<GCP Id=\"4\" Pixel=\"4\" Line=\"4\" X=\"108\" Y=\"42\"/></GCPList>";

class RawVrtRun : public ::testing::Test {
protected:
    // GoogleTest skips the test body after a fatal failure here, so no test runs without its model
    // or raster.
    void SetUp() override
    {
        tooltest::WriteText(folder / "note.txt", kSecret);
        // The owner can still read the note, so a refusal comes from the tool's check and not from
        // a failed open.
        ASSERT_EQ(chmod((folder / "note.txt").c_str(), 0600), 0);
        tooltest::WriteText(folder / "g.txt", "0 0 100 50\n4 0 108 50\n0 4 100 42\n4 4 108 42\n");
        ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
        ASSERT_EQ(RunApp("mkdir '" + folder / "sub" + "'"), 0);
        std::string out;
        // Each pixel is 7, the value looked for later in the warped ordinary VRT.
        ASSERT_EQ(RunApp("gdal_create -q -of GTiff -outsize 4 4 -bands 1 -burn 7 '" + folder / "in.tif" + "'", &out), 0)
            << out;
    }
    // GoogleTest builds a new fixture for each test, so outputs found or missing at the end of one
    // test are its own.
    TempFolder folder;
};

TEST_F(RawVrtRun, RawBandsAreRefusedHoweverTheyAreReached)
{
    tooltest::WriteText(folder / "raw.vrt", RawBand("note.txt"));
    // The path leads to the note only when it is resolved against the folder of the VRT itself.
    tooltest::WriteText(folder / "sub/relative.vrt", RawBand("../note.txt"));
    tooltest::WriteText(folder / "lower.vrt", RawBand("note.txt", "vrtrawrasterband"));
    tooltest::WriteText(folder / "nested.vrt", SourcedBand("raw.vrt", kGcps));
    tooltest::WriteText(folder / "deeper.vrt", SourcedBand("nested.vrt", kGcps));
    // The whole raw band document stands, escaped, where a file name would.
    tooltest::WriteText(folder / "inline.vrt", SourcedBand(XmlEscaped(RawBand(folder / "note.txt")), kGcps));
    tooltest::WriteText(folder / "connection.vrt", SourcedBand("vrt://raw.vrt?bands=1", kGcps));
    const std::vector<std::string> inputs = {"raw.vrt",    "sub/relative.vrt", "lower.vrt",     "nested.vrt",
                                             "deeper.vrt", "inline.vrt",       "connection.vrt"};
    for (const std::string& name : inputs) {
        const std::string input = folder / name;
        const std::vector<std::vector<std::string>> runs = {
            {"warp", "-q", "-m", folder / "m.pwm", input, folder / "out.tif"},
            {"fit", input, "-o", folder / "out.pwm"},
        };
        for (const std::vector<std::string>& args : runs) {
            RunResult run = RunTool(args);
            EXPECT_EQ(run.exitCode, 1) << name << " " << args[0];
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // path must be the input from the command line, even for deeper.vrt, where the raw
            // band sits two files further down.
            EXPECT_EQ(run.err.rfind("pwxform: " + input + ": a VRT raw raster band would read ", 0), 0u)
                << name << " " << args[0] << ": " << run.err;
            EXPECT_NE(run.err.find(" as pixels; raw VRT bands are off for inputs unless allowed\n"), std::string::npos)
                << run.err;
        }
    }
    // Checked once after all the runs: none of them may have left an output behind.
    EXPECT_FALSE(tooltest::Exists(folder / "out.tif"));
    EXPECT_FALSE(tooltest::Exists(folder / "out.pwm"));
}

TEST_F(RawVrtRun, AllowRawVrtReadsWhatTheBandNames)
{
    tooltest::WriteText(folder / "raw.vrt", RawBand("note.txt"));
    // Nearest-neighbour resampling copies pixel values without blending them, so the largest
    // letter can arrive unchanged in the output.
    RunResult run = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "raw.vrt", folder / "out.tif", "-r", "near",
                             "--allow-raw-vrt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string info;
    ASSERT_EQ(RunApp("gdalinfo -stats '" + folder / "out.tif" + "'", &info), 0) << info;
    // The note's letters, as pixel values: 'v' (118) is its largest.
    EXPECT_NE(info.find("Maximum=118.000"), std::string::npos) << info;
    tooltest::WriteText(folder / "nested.vrt", SourcedBand("raw.vrt", kGcps));
    RunResult fit = RunTool({"fit", folder / "nested.vrt", "-o", folder / "out.pwm", "--allow-raw-vrt"});
    EXPECT_EQ(fit.exitCode, 0) << fit.err;
}

// A source GDAL opens over an address in the process: reading it would copy whatever lies there
// into the output. Refused directly, nested, inline, wrapped in a connection string and in any case.
TEST_F(RawVrtRun, SourcesInTheProcessMemoryAreRefused)
{
    const std::string pointer = "MEM:::DATAPOINTER=0x400000,PIXELS=4,LINES=4,BANDS=1,DATATYPE=Byte";
    tooltest::WriteText(folder / "mem.vrt", SourcedBand(pointer, kGcps));
    tooltest::WriteText(folder / "lower.vrt", SourcedBand("mem:::DATAPOINTER=0x400000,PIXELS=4,LINES=4", kGcps));
    tooltest::WriteText(folder / "array.vrt", SourcedBand("NUMPY:::0x400000", kGcps));
    tooltest::WriteText(folder / "nested.vrt", SourcedBand("mem.vrt", kGcps));
    // Two levels: the inner VRT names the memory source, and its escaped text is the source of the
    // outer one.
    tooltest::WriteText(folder / "inline.vrt", SourcedBand(XmlEscaped(SourcedBand(pointer)), kGcps));
    tooltest::WriteText(folder / "connection.vrt", SourcedBand("vrt://" + pointer + "?bands=1", kGcps));
    // A warped VRT names its source under GDALWarpOptions and has no band element here, so looking
    // at band sources alone would miss it.
    tooltest::WriteText(folder / "warped.vrt", "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\" "
                                               "subClass=\"VRTWarpedDataset\"><GDALWarpOptions><SourceDataset>" +
                                                   pointer + "</SourceDataset></GDALWarpOptions></VRTDataset>");
    for (const std::string name :
         {"mem.vrt", "lower.vrt", "array.vrt", "nested.vrt", "inline.vrt", "connection.vrt", "warped.vrt"}) {
        const std::string input = folder / name;
        const std::vector<std::vector<std::string>> runs = {
            {"warp", "-q", "-m", folder / "m.pwm", input, folder / "out.tif"},
            {"fit", input, "-o", folder / "out.pwm"},
        };
        for (const std::vector<std::string>& args : runs) {
            RunResult run = RunTool(args);
            EXPECT_EQ(run.exitCode, 1) << name << " " << args[0];
            EXPECT_EQ(
                run.err.rfind("pwxform: " + input + ": a VRT source names a dataset in the process's memory (", 0), 0u)
                << name << " " << args[0] << ": " << run.err;
            EXPECT_NE(run.err.find("such sources are off for inputs unless raw VRT bands are allowed\n"),
                      std::string::npos)
                << run.err;
        }
    }
    EXPECT_FALSE(tooltest::Exists(folder / "out.tif"));
    EXPECT_FALSE(tooltest::Exists(folder / "out.pwm"));
}

TEST_F(RawVrtRun, OrdinaryVrtsAreReadAsEver)
{
    // Without GCPs, since warp takes its mapping from the model; the second file carries them
    // because fit reads its control points from the input.
    tooltest::WriteText(folder / "plain.vrt", SourcedBand("in.tif"));
    tooltest::WriteText(folder / "gcps.vrt", SourcedBand("in.tif", kGcps));
    RunResult warp = RunTool({"warp", "-q", "-m", folder / "m.pwm", folder / "plain.vrt", folder / "out.tif"});
    ASSERT_EQ(warp.exitCode, 0) << warp.err;
    std::string info;
    ASSERT_EQ(RunApp("gdalinfo -stats '" + folder / "out.tif" + "'", &info), 0) << info;
    // Blending equal values gives the same value, so the maximum stays 7 whatever resampling warp
    // uses by default.
    EXPECT_NE(info.find("Maximum=7.000"), std::string::npos) << info;
    RunResult fit = RunTool({"fit", folder / "gcps.vrt", "-o", folder / "out.pwm"});
    EXPECT_EQ(fit.exitCode, 0) << fit.err;
    EXPECT_EQ(fit.out.rfind("4 control points", 0), 0u) << fit.out;
}

} // namespace
