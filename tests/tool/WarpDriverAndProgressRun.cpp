// pwxform warp, end to end: output drivers that cannot write a file (picked from GDAL's own
// driver list, as the names differ between GDAL builds), and the progress bar with stderr on a
// pseudo-terminal, on a pipe and on a file.
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gdal.h>
#include <gtest/gtest.h>

#include "TestImages.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

struct DriverInfo {
    std::string name;
    bool raster = false;
    bool vector = false;
    bool creates = false; // Create or CreateCopy
    std::vector<std::string> extensions;
};

// GDAL's drivers, all registered as the tool has them: the same library.
std::vector<DriverInfo> GdalDrivers()
{
    GDALAllRegister();
    std::vector<DriverInfo> drivers;
    for (int i = 0; i < GDALGetDriverCount(); ++i) {
        GDALDriverH driver = GDALGetDriver(i);
        auto has = [driver](const char* item) { return GDALGetMetadataItem(driver, item, nullptr) != nullptr; };
        DriverInfo info;
        info.name = GDALGetDriverShortName(driver);
        info.raster = has(GDAL_DCAP_RASTER);
        info.vector = has(GDAL_DCAP_VECTOR);
        info.creates = has(GDAL_DCAP_CREATE) || has(GDAL_DCAP_CREATECOPY);
        const char* list = GDALGetMetadataItem(driver, GDAL_DMD_EXTENSIONS, nullptr);
        std::istringstream words(list != nullptr ? list : "");
        for (std::string word; words >> word;) {
            info.extensions.push_back(word);
        }
        drivers.push_back(info);
    }
    return drivers;
}

bool Lists(const DriverInfo& driver, const std::string& extension)
{
    for (const std::string& listed : driver.extensions) {
        if (EQUAL(listed.c_str(), extension.c_str())) {
            return true;
        }
    }
    return false;
}

// The extensions the tool maps to a driver itself, whatever GDAL lists.
bool ToolsOwnExtension(const std::string& extension)
{
    for (const char* own : {"tif", "tiff", "png", "jpg", "jpeg", "vrt"}) {
        if (EQUAL(extension.c_str(), own)) {
            return true;
        }
    }
    return false;
}

// An extension the tool can look up as it is: one word, no dots.
bool PlainExtension(const std::string& extension)
{
    return !extension.empty() && extension.find('.') == std::string::npos && !ToolsOwnExtension(extension);
}

std::string RasterDriverThatCannotCreate(const std::vector<DriverInfo>& drivers)
{
    for (const DriverInfo& d : drivers) {
        if (d.raster && !d.creates) {
            return d.name;
        }
    }
    return "";
}

// One that creates vector files, so that it is the raster side that is missing.
std::string VectorOnlyDriverThatCreates(const std::vector<DriverInfo>& drivers)
{
    for (const DriverInfo& d : drivers) {
        if (d.vector && !d.raster && d.creates) {
            return d.name;
        }
    }
    return "";
}

// An extension some vector driver lists and no raster driver does.
std::string ExtensionOfNoRasterDriver(const std::vector<DriverInfo>& drivers)
{
    for (const DriverInfo& d : drivers) {
        for (const std::string& extension : d.vector && !d.raster ? d.extensions : std::vector<std::string>{}) {
            bool raster = false;
            for (const DriverInfo& other : drivers) {
                raster = raster || (other.raster && Lists(other, extension));
            }
            if (PlainExtension(extension) && !raster) {
                return extension;
            }
        }
    }
    return "";
}

// An extension that exactly one raster driver lists, one that cannot create: whichever order the
// tool looked in, that is the driver it finds.
std::pair<std::string, std::string> ExtensionOfOnlyAReadingDriver(const std::vector<DriverInfo>& drivers)
{
    for (const DriverInfo& d : drivers) {
        for (const std::string& extension : d.raster && !d.creates ? d.extensions : std::vector<std::string>{}) {
            int listing = 0;
            for (const DriverInfo& other : drivers) {
                listing += other.raster && Lists(other, extension) ? 1 : 0;
            }
            if (PlainExtension(extension) && listing == 1) {
                return {extension, d.name};
            }
        }
    }
    return {"", ""};
}

enum class StderrOn { Terminal, Pipe };

// Runs the built tool with stderr on a pseudo-terminal or a pipe, stdout to a file and nothing on
// stdin. The terminal is raw, so that stderr comes back byte for byte ("\n" not made "\r\n").
RunResult RunWithStderrOn(StderrOn kind, const std::vector<std::string>& arguments)
{
    TempFolder io;
    const std::string outPath = io / "stdout";
    int readEnd = -1, writeEnd = -1;
    if (kind == StderrOn::Terminal) {
        struct termios raw {};
        cfmakeraw(&raw);
        if (openpty(&readEnd, &writeEnd, nullptr, &raw, nullptr) != 0) {
            throw std::runtime_error("cannot open a pseudo-terminal");
        }
    } else {
        int ends[2];
        if (pipe(ends) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    std::string program = PWXFORM_PATH;
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(writeEnd, 2) < 0) {
            _exit(127);
        }
        close(in);
        close(out);
        close(writeEnd);
        close(readEnd);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(writeEnd);
    if (child < 0) {
        close(readEnd);
        throw std::runtime_error("cannot start the tool");
    }
    RunResult result;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(readEnd, buffer, sizeof buffer);
        if (got > 0) {
            result.err.append(buffer, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break; // a pipe's end of file; a terminal says EIO once the tool's side is closed
        }
    }
    close(readEnd);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = tooltest::ReadText(outPath);
    return result;
}

// One drawing of the bar as the tool draws it: "\rwarp [####    ]  42%", 40 places.
std::string BarFrame(int percent)
{
    const int filled = percent * 40 / 100;
    char tail[8];
    std::snprintf(tail, sizeof tail, "%3d%%", percent);
    return "\rwarp [" + std::string(filled, '#') + std::string(40 - filled, ' ') + "] " + tail;
}

// The percentages of the frames that make up bar, in order; a failure for anything that is not
// a frame.
std::vector<int> BarPercents(const std::string& bar)
{
    std::vector<int> percents;
    size_t at = 0;
    while (at < bar.size()) {
        size_t next = bar.find('\r', at + 1);
        std::string frame = bar.substr(at, next == std::string::npos ? std::string::npos : next - at);
        int percent = frame.size() > 4 ? std::atoi(frame.c_str() + frame.size() - 4) : -1;
        if (percent < 0 || percent > 100 || frame != BarFrame(percent)) {
            ADD_FAILURE() << "not a frame of the bar: \"" << frame << "\" in \"" << bar << "\"";
            return {};
        }
        percents.push_back(percent);
        at = next == std::string::npos ? bar.size() : next;
    }
    return percents;
}

// The bar's frames go forward only.
void ExpectForward(const std::vector<int>& percents, const std::string& what)
{
    for (size_t k = 1; k < percents.size(); ++k) {
        EXPECT_LE(percents[k - 1], percents[k]) << what;
    }
}

void ExpectOneLineStarting(const std::string& text, const std::string& start)
{
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
}

// A model of a 200 x 150 image at 1 unit a pixel, north up, and a grey image with texture.
void PrepareModelAndImage(const TempFolder& folder)
{
    tooltest::WriteText(folder / "g.txt", "0 0 100 50\n200 0 300 50\n0 150 100 -100\n200 150 300 -100\n");
    ASSERT_EQ(RunTool({"fit", folder / "g.txt", "-o", folder / "m.pwm"}).exitCode, 0);
    tooltest::Raster image;
    image.width = 200;
    image.height = 150;
    image.channels = 1;
    image.bitDepth = 8;
    image.Allocate();
    for (size_t k = 0; k < image.samples8.size(); ++k) {
        image.samples8[k] = static_cast<uint8_t>((k * 7) % 251);
    }
    tooltest::WritePng(image, folder / "in.png");
}

TEST(WarpDriverAndProgressRun, DriversThatCannotWriteAFileGiveOneLineAndLeaveTheOutputAsItWas)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    const std::vector<DriverInfo> drivers = GdalDrivers();
    const std::string readOnly = RasterDriverThatCannotCreate(drivers);
    const std::string vectorOnly = VectorOnlyDriverThatCreates(drivers);
    const std::string noRasterExtension = ExtensionOfNoRasterDriver(drivers);
    const auto [readOnlyExtension, readOnlyByExtension] = ExtensionOfOnlyAReadingDriver(drivers);
    ASSERT_FALSE(readOnly.empty()) << "GDAL has no raster driver that only reads";
    ASSERT_FALSE(vectorOnly.empty()) << "GDAL has no vector driver that creates files";
    ASSERT_FALSE(noRasterExtension.empty()) << "GDAL has no extension that only vector drivers list";
    ASSERT_FALSE(readOnlyExtension.empty()) << "GDAL has no extension that only a reading raster driver lists";

    struct Case {
        std::string output;
        std::vector<std::string> options;
        std::string error;
    };
    const std::string keep = folder / "keep.tif";
    const std::string byExtension = folder / ("keep." + readOnlyExtension);
    const std::string unknownExtension = folder / ("keep." + noRasterExtension);
    const Case cases[] = {
        {keep, {"-of", readOnly}, "pwxform: -of " + readOnly + ": the GDAL driver cannot create files\n"},
        {keep, {"-of", "NoSuchDriver"}, "pwxform: -of NoSuchDriver: no such GDAL raster driver\n"},
        {keep, {"-of", vectorOnly}, "pwxform: -of " + vectorOnly + ": no such GDAL raster driver\n"},
        {unknownExtension,
         {},
         "pwxform: " + unknownExtension + ": cannot tell the output format from the name; name the format\n"},
        // No -of was given: the message names the extension that chose the driver.
        {byExtension,
         {},
         "pwxform: " + byExtension + ": ." + readOnlyExtension + " is " + readOnlyByExtension +
             ", a GDAL driver that cannot create files; name another output format\n"},
    };
    for (const Case& c : cases) {
        tooltest::WriteText(c.output, "the old file");
    }
    const std::vector<std::string> before = folder.Names();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"warp", "-m", folder / "m.pwm", folder / "in.png", c.output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<std::string> quiet = args;
        quiet.push_back("-q");
        // On a terminal the bar would show, had the warp begun: the one line is all there is.
        for (const RunResult& run : {RunTool(quiet), RunWithStderrOn(StderrOn::Terminal, args)}) {
            EXPECT_EQ(run.exitCode, 1) << c.error;
            EXPECT_EQ(run.err, c.error);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(tooltest::ReadText(c.output), "the old file") << c.error;
            EXPECT_EQ(folder.Names(), before) << c.error;
        }
    }
}

TEST(WarpDriverAndProgressRun, TheBarOnATerminalRunsToItsEndAndLeavesTheSummaryAsItIs)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    // Many chunks, so that the bar has steps between its ends. PNG is written through a scratch
    // GeoTIFF, a second part of the bar. With an alpha band GDAL's threaded kernel stops reporting
    // at 75%: the bar still ends full.
    const Case cases[] = {{"out.tif", {}}, {"out.png", {}}, {"alpha.tif", {"-dstalpha"}}, {"alpha.png", {"-dstalpha"}}};
    for (const Case& c : cases) {
        const std::string output = folder / c.name;
        std::vector<std::string> args = {"warp", "-m",  folder / "m.pwm", folder / "in.png",
                                         output, "-ts", "1000",           "750",
                                         "-wm",  "1",   "--threads",      "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<std::string> quiet = args;
        quiet.push_back("-q");
        RunResult plain = RunTool(quiet);
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        const std::string quietBytes = tooltest::ReadText(output);

        RunResult run = RunWithStderrOn(StderrOn::Terminal, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(tooltest::ReadText(output), quietBytes) << c.name;
        // Frames, then the one newline that ends the line.
        ASSERT_FALSE(run.err.empty()) << c.name;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        std::vector<int> percents = BarPercents(run.err.substr(0, run.err.size() - 1));
        ASSERT_GE(percents.size(), 3u) << run.err;
        EXPECT_LT(percents.front(), 100) << run.err;
        EXPECT_EQ(percents.back(), 100) << run.err;
        ExpectForward(percents, run.err);
    }
}

TEST(WarpDriverAndProgressRun, NoBarWithQuietOrWhenStderrIsNoTerminal)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    const std::string output = folder / "out.tif";
    const std::vector<std::string> args = {
        "warp", "-m", folder / "m.pwm", folder / "in.png", output, "-ts", "1000", "750", "-wm", "1"};
    std::vector<std::string> quiet = args, longQuiet = args;
    quiet.push_back("-q");
    longQuiet.push_back("--quiet");
    struct Case {
        const char* what;
        RunResult run;
    };
    const Case cases[] = {
        {"-q on a terminal", RunWithStderrOn(StderrOn::Terminal, quiet)},
        {"--quiet on a terminal", RunWithStderrOn(StderrOn::Terminal, longQuiet)},
        {"a pipe", RunWithStderrOn(StderrOn::Pipe, args)},
        {"a file", RunTool(args)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run.exitCode, 0) << c.what << ": " << c.run.err;
        EXPECT_EQ(c.run.err, "") << c.what;
        EXPECT_EQ(c.run.out, "1000x750, 1 band Byte, written to " + output + " (GTiff)\n") << c.what;
    }
}

TEST(WarpDriverAndProgressRun, AFailureAfterTheBarBeganEndsItsLineBeforeTheError)
{
    TempFolder folder;
    PrepareModelAndImage(folder);
    struct Case {
        std::string output;
        std::vector<std::string> options;
        int lastPercent;   // where the bar stood when the warp failed
        std::string error; // the start of the line after the bar
    };
    const Case cases[] = {
        // The warp itself is done at 80%; the ASCII grid then refuses a second band.
        {folder / "out.asc", {"-dstalpha"}, 80, "pwxform: cannot write " + folder / "out.asc" + ": AAIG driver"},
        // MEM takes the name and keeps the raster in memory: no file comes of it.
        {folder / "out.tif", {"-of", "MEM"}, 100, "pwxform: -of MEM: the GDAL driver writes no file\n"},
    };
    for (const Case& c : cases) {
        tooltest::WriteText(c.output, "the old file");
    }
    const std::vector<std::string> before = folder.Names();
    for (const Case& c : cases) {
        std::vector<std::string> args = {
            "warp", "-m", folder / "m.pwm", folder / "in.png", c.output, "-ts", "1000", "750", "-wm", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult run = RunWithStderrOn(StderrOn::Terminal, args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, "");
        size_t end = run.err.find('\n');
        ASSERT_NE(end, std::string::npos) << run.err;
        std::vector<int> percents = BarPercents(run.err.substr(0, end));
        ASSERT_FALSE(percents.empty()) << run.err;
        EXPECT_EQ(percents.back(), c.lastPercent) << run.err;
        ExpectForward(percents, run.err);
        // One line after the bar's, whole, with nothing of the bar in it.
        ExpectOneLineStarting(run.err.substr(end + 1), c.error);
        EXPECT_EQ(tooltest::ReadText(c.output), "the old file") << run.err;
        EXPECT_EQ(folder.Names(), before) << run.err;
        // Without a terminal the same failure is the one line alone.
        RunResult plain = RunTool(args);
        EXPECT_EQ(plain.exitCode, 1);
        ExpectOneLineStarting(plain.err, c.error);
        EXPECT_EQ(tooltest::ReadText(c.output), "the old file") << plain.err;
        EXPECT_EQ(folder.Names(), before) << plain.err;
    }
}

} // namespace
