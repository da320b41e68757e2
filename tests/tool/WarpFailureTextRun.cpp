// The one line a failed warp gives for the failures users meet: a full disk names the disk, a
// read-only folder names the folder, a missing input or driver names itself, and no line carries
// libtiff's function names, GDAL's source places or the temporary file's name.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raster/WarpFailureText.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunTool;
using tooltest::TempFolder;

TEST(WarpFailureText, GdalsLinesLoseFunctionNamesSourcePlacesAndTheTemporaryName)
{
    using piecewise::kit::OutputFailureText;
    using piecewise::kit::PlainGdalMessage;
    using piecewise::kit::WarpRunFailureText;
    struct Case {
        std::string message;
        std::string plain;
    };
    const Case cases[] = {
        {"TIFFRewriteDirectory:Error fetching directory count", "Error fetching directory count"},
        {"_tiffWriteProc:Broken pipe", "Broken pipe"},
        {"./alg/gdalwarpoperation.cpp, 1847: cannot allocate 18780015 bytes",
         "out of memory (18 MB more could not be had)"},
        {"Illegal ZLEVEL value '99', should be 1-9.", "Illegal ZLEVEL value '99', should be 1-9."},
        {"PNG: a message: with colons", "PNG: a message: with colons"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainGdalMessage(c.message), c.plain) << c.message;
    }
    // The folder here is not full, so the driver's own words stay, the temporary name replaced.
    TempFolder folder;
    const std::string out = folder / "o.tif", temporary = folder / ".o.tif.pwxform-7-0.tmp";
    EXPECT_EQ(OutputFailureText("cannot create", out, temporary,
                                "_TIFFVSetField:.o.tif.pwxform-7-0.tmp: Bad value 7 for \"TileWidth\" tag"),
              "cannot create " + out + ": Bad value 7 for \"TileWidth\" tag");
    EXPECT_EQ(OutputFailureText("cannot write", out, temporary, temporary + ": AAIG driver doesn't support 4 bands."),
              "cannot write " + out + ": AAIG driver doesn't support 4 bands.");
    const std::string full = WarpRunFailureText(out, temporary, "_tiffWriteProc:No space left on device");
    EXPECT_EQ(full.rfind("cannot write " + out + ": the disk is full (the file system at /", 0), 0u) << full;
    EXPECT_EQ(full.back(), ')') << full;
    EXPECT_EQ(WarpRunFailureText(out, temporary, "_tiffWriteProc:File too large"),
              "cannot write " + out + ": the file would pass this process's file-size limit");
    EXPECT_EQ(WarpRunFailureText(out, temporary, "in.png: CRC error"), "warp failed: in.png: CRC error");
}

std::string Quoted(const std::string& word)
{
    std::string quoted(1, '\'');
    quoted.append(word);
    quoted.push_back('\'');
    return quoted;
}

// 2000 x 2000 bytes of noise as an ENVI raster: no compression makes it smaller than it is.
void PrepareNoise(const TempFolder& folder)
{
    std::mt19937 random(29);
    std::string noise(2000 * 2000, '\0');
    for (char& sample : noise) {
        sample = static_cast<char>(random() & 0xff);
    }
    tooltest::WriteText(folder / "noise.bil", noise);
    tooltest::WriteText(folder / "noise.hdr", "ENVI\nsamples = 2000\nlines = 2000\nbands = 1\nheader offset = 0\n"
                                              "file type = ENVI Standard\ndata type = 1\ninterleave = bsq\n"
                                              "byte order = 0\n");
    tooltest::WriteText(folder / "g.txt", "0 0 100 50\n4 0 108 50\n0 3 100 44\n4 3 108 44\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
}

// Runs the tool in a mount namespace of its own with a 2 MB file system at `disk`: its stderr,
// "rc=" and its status, then what the file system holds. Empty when mounting is not permitted.
std::string RunOnSmallDisk(const std::string& disk, const std::string& mountOptions,
                           const std::vector<std::string>& arguments)
{
    std::string tool = PWXFORM_PATH;
    std::string command = Quoted(tool);
    for (const std::string& argument : arguments) {
        command.append(1, ' ').append(Quoted(argument));
    }
    std::string script = "mount -t tmpfs -o size=2m" + mountOptions + " tmpfs " + disk + " || exit 77; " + command +
                         " 2>&1 >/dev/null; echo rc=\\$?; ls -A " + disk;
    std::string out;
    int status = tooltest::RunApp("unshare -m sh -c \"" + script + "\"", &out);
    return status == 77 || out.find("rc=") == std::string::npos ? std::string() : out;
}

TEST(WarpFailureText, AFullDiskIsNamedAndNothingIsLeftOnIt)
{
    TempFolder folder;
    PrepareNoise(folder);
    const std::string disk = folder / "disk";
    ASSERT_EQ(tooltest::RunApp("mkdir " + disk), 0);
    if (RunOnSmallDisk(disk, "", {"--version"}).empty()) {
        GTEST_SKIP() << "mounting a file system is not permitted here";
    }
    const std::string m = folder / "m.pwm", in = folder / "noise.bil";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string output;
    };
    // Each passes the check of the uncompressed size beforehand and fails where the disk ends:
    // GDAL said "TIFFRewriteDirectory:Error fetching directory count", "_tiffWriteProc:No space
    // left on device" and "I/O error".
    const Case cases[] = {
        {"a GeoTIFF that just does not fit", {"-ts", "1448", "1448"}, "out.tif"},
        {"a compressed GeoTIFF", {"-co", "COMPRESS=DEFLATE"}, "out.tif"},
        {"ENVI", {"-ts", "1448", "1448", "-of", "ENVI"}, "out.bil"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"warp", "-q", "-m", m, in, disk + "/" + c.output};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string run = RunOnSmallDisk(disk, "", arguments);
        EXPECT_EQ(run, "pwxform: cannot write " + disk + "/" + c.output + ": the disk is full (the file system at " +
                           disk + ")\nrc=1\n")
            << c.name;
    }
    // A read-only file system is named as such, whatever the output's size.
    for (const char* size : {"10", "1448"}) {
        std::string run =
            RunOnSmallDisk(disk, ",ro", {"warp", "-q", "-m", m, in, disk + "/out.tif", "-ts", size, size});
        EXPECT_EQ(run, "pwxform: cannot write " + disk + "/out.tif: " + disk + " is on a read-only file system\nrc=1\n")
            << size;
    }
}

TEST(WarpFailureText, MissingAndUnreadableInputsAndBadOptionsSayWhatAndWhere)
{
    TempFolder folder;
    PrepareNoise(folder);
    const std::string m = folder / "m.pwm", in = folder / "noise.bil";
    ASSERT_EQ(tooltest::RunApp("mkdir " + folder / "a-folder"), 0);
    tooltest::WriteText(folder / "text.tif", "not a raster\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{folder / "none.tif", folder / "out.tif"},
         "pwxform: " + folder / "none.tif" + ": cannot open (No such file or directory)\n"},
        {{folder / "a-folder", folder / "out.tif"}, "pwxform: " + folder / "a-folder" + ": a folder, not a raster\n"},
        {{folder / "text.tif", folder / "out.tif"},
         "pwxform: " + folder / "text.tif" + ": not a raster GDAL can read\n"},
        {{in, folder / "out.tif", "-of", "NoSuchDriver"}, "pwxform: -of NoSuchDriver: no such GDAL raster driver\n"},
        {{in, folder / "out.tif", "-co", "TILED=YES", "-co", "BLOCKXSIZE=7"},
         "pwxform: cannot create " + folder / "out.tif" + ": Bad value 7 for \"TileWidth\" tag\n"},
        {{in, folder / "none/out.tif"},
         "pwxform: " + folder / "none/out.tif" + ": cannot write (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"warp", "-q", "-m", m};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        tooltest::RunResult run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 1) << c.error;
        EXPECT_EQ(run.err, c.error);
        EXPECT_FALSE(tooltest::Exists(folder / "out.tif")) << c.error;
    }
}

} // namespace
