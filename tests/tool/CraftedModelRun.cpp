// Model files with a valid checksum whose designs carry the model's names but another layout:
// every command that reads a model refuses them with one line and writes nothing.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CraftedObjects.h"
#include "ToolTestSupport.h"

namespace {

using pwtest::CraftedDesigns;
using pwtest::CraftedItem;
using tooltest::RunTool;
using tooltest::TempFolder;

using namespace pwtest::crafted;

// One crafted file: a baseline model in which a single design is given other items. The message is
// the tail of the line the tool must print, after the file's path and "not a piecewise model: ".
struct CraftedFile {
    const char* name;
    const char16_t* design;
    // These stand in for the design's whole item list, so whatever is left out here is missing
    // from the file's layout.
    std::vector<CraftedItem> items;
    const char* message;
};

// The static list lives as long as the program, so a test may keep a reference into it, as the one
// using back() does. A new last entry changes the file which that test tries on the other
// commands.
const std::vector<CraftedFile>& CraftedFiles()
{
    static const std::vector<CraftedFile> files = {
        {"transform-as-model.pwm",
         u"Piecewise_Model",
         {kTitleList, kXFormList},
         "Piecewise_Model design has another layout"},
        {"regions-of-vertices.pwm",
         u"Piecewise_Model",
         {kXForms, {kList, u"sourceRegions", u"Jvertex"}, kDestinationRegions},
         "Jpolygon design of the sourceRegions list has another layout"},
        {"step-without-contents.pwm",
         u"Jmif_MIFObject",
         {kType, kMIFDictionary},
         "Jmif_MIFObject design of the xFormList has another layout"},
        {"vertex-in-3d.pwm",
         u"Jvertex",
         {kX, kY, {kDouble, u"z"}},
         "Jvertex design of a vertexList has another layout"},
    };
    return files;
}

// Starts from a new copy of the baseline designs each time, so one file's change cannot leak into
// the next and the design named is the single difference from a readable model.
std::string Write(const TempFolder& folder, const CraftedFile& file)
{
    CraftedDesigns designs = pwtest::ModelDesigns();
    pwtest::DesignNamed(designs, file.design).items = file.items;
    const std::string path = folder / file.name;
    pwtest::WriteCraftedFile(path, designs);
    return path;
}

void ExpectRefused(const tooltest::RunResult& run, const std::string& path, const char* message, int exitCode = 1)
{
    EXPECT_EQ(run.exitCode, exitCode);
    // The whole of stderr is compared, so a second line or a stray warning fails as well as a
    // wrong message.
    EXPECT_EQ(run.err, "pwxform: " + path + ": not a piecewise model: " + message + "\n");
    EXPECT_EQ(run.out, "");
}

// The builder's baseline is a model the tool reads, so each file differs from a readable one in
// its layout only.
TEST(CraftedModelRun, WriterShapedFileReads)
{
    TempFolder folder;
    const std::string path = folder / "baseline.pwm";
    pwtest::WriteCraftedFile(path, pwtest::ModelDesigns());
    tooltest::RunResult run = RunTool({"info", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("model:              " + path + "\npieces:             1", 0), 0u) << run.out;
}

TEST(CraftedModelRun, InfoRefusesEachLayoutInOneLine)
{
    TempFolder folder;
    for (const CraftedFile& file : CraftedFiles()) {
        SCOPED_TRACE(file.name);
        const std::string path = Write(folder, file);
        ExpectRefused(RunTool({"info", path}), path, file.message);
        // With --json the refusal is the same plain line on stderr, and stdout stays empty rather
        // than holding part of a JSON text.
        ExpectRefused(RunTool({"info", path, "--json"}), path, file.message);
    }
}

TEST(CraftedModelRun, EveryModelReadingCommandRefusesAndWritesNothing)
{
    TempFolder folder;
    const CraftedFile& file = CraftedFiles().back();
    const std::string path = Write(folder, file);
    // compare gets this readable model first, so its refusal has to name the second path.
    pwtest::WriteCraftedFile(folder / "good.pwm", pwtest::ModelDesigns());
    const std::vector<std::vector<std::string>> commands = {
        {"transform", "-m", path},
        {"compare", folder / "good.pwm", path},
        {"invert", path, "-o", folder / "out.pwm"},
        {"export-geojson", path, "-o", folder / "out.geojson"},
        {"export-svg", path, "-o", folder / "out.svg"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        // compare is expected to end with 2 where the other commands end with 1.
        ExpectRefused(RunTool(command, "0.5 0.5\n"), path, file.message, command[0] == "compare" ? 2 : 1);
    }
    // The folder's full list is compared, so a leftover under another name is caught as well as
    // the three outputs named above.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"good.pwm", file.name}));
}

} // namespace
