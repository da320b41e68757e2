// A CRS read from inside a file (a .points header, a triangulation, a model file, a VRT's GCP
// projection or SRS) never makes the tool open another file: every form that names one is
// refused in every command that reads it (compare and info say so and go on), with the files
// opened counted. The command line's
// --crs may still name what its user chooses.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_spatialref.h>

#include "model/ModelFile.h"
#include "OpenCounter.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::RunApp;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

const char kPoints[] = "mapX,mapY,sourceX,sourceY,enable\n"
                       "500000,7000000,0,0,1\n500040,7000000,40,0,1\n"
                       "500000,6999970,0,-30,1\n500040,6999970,40,-30,1\n";

struct Form {
    std::string label;
    std::string definition;
};

std::string Exported(const std::string& proj, const char* format)
{
    CPLPushErrorHandler(CPLQuietErrorHandler); // PROJ finds no grid in the file, as the tool must not look
    OGRSpatialReference crs;
    EXPECT_EQ(crs.importFromProj4(proj.c_str()), OGRERR_NONE) << proj;
    char* text = nullptr;
    if (std::string(format) == "PROJJSON") {
        crs.exportToPROJJSON(&text, nullptr);
    } else {
        const char* options[] = {format, nullptr};
        crs.exportToWkt(&text, options);
    }
    std::string result = text != nullptr ? text : "";
    CPLFree(text);
    CPLPopErrorHandler();
    return result;
}

// Every form names files in `named`, a folder nothing else in the test opens.
std::vector<Form> Forms(const std::string& named)
{
    const std::string grid = named + "/grid.gsb";
    const std::string bound = "+proj=longlat +datum=NAD27 +nadgrids=" + grid + " +type=crs";
    return {
        {"+nadgrids", bound},
        {"+init", "+init=" + named + "/initfile:x"},
        {"+geoidgrids", "+proj=longlat +ellps=GRS80 +geoidgrids = " + grid + " +type=crs"},
        {"+nadgrids without its plus", "proj=longlat datum=NAD27 nadgrids=" + grid + " type=crs"},
        {"WKT2 BOUNDCRS with a PARAMETERFILE", Exported(bound, "FORMAT=WKT2_2019")},
        {"WKT1 with PROJ4_GRIDS", Exported(bound, "FORMAT=WKT1_GDAL")},
        {"PROJJSON BoundCRS", Exported(bound, "PROJJSON")},
    };
}

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string OneLine(std::string text)
{
    for (char& c : text) {
        c = c == '\n' ? ' ' : c;
    }
    return text;
}

int Total(const std::map<std::string, int>& opens)
{
    int total = 0;
    for (const auto& [name, count] : opens) {
        total += count;
    }
    return total;
}

class CrsFileReferencesRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RunApp("mkdir '" + named() + "'"), 0);
        tooltest::WriteText(named() + "/grid.gsb", "1 1\n");
        tooltest::WriteText(named() + "/initfile", "<x> +proj=longlat +ellps=GRS80 <>\n");
        tooltest::WriteText(folder / "plain.points", kPoints);
        ASSERT_EQ(RunTool({"fit", folder / "plain.points", "-o", folder / "plain.pwm"}).exitCode, 0);
        std::string out;
        ASSERT_EQ(RunApp("gdal_create -q -of GTiff -outsize 40 30 -bands 1 -burn 9 '" + folder / "in.tif" + "'", &out),
                  0)
            << out;
        counter = std::make_unique<tooltest::OpenCounter>(named());
    }
    std::string named() const { return folder / "named"; }

    // The runs that read the definition, each from the file it comes in.
    std::vector<std::vector<std::string>> RunsReading(const std::string& definition)
    {
        const std::string def = OneLine(definition);
        tooltest::WriteText(folder / "g.points", "#CRS: " + def + "\n" + kPoints);
        nlohmann::json tin = {{"file_type", "triangulation_file"},
                              {"format_version", "1.0"},
                              {"input_crs", definition},
                              {"output_crs", "EPSG:3067"},
                              {"vertices_columns", {"source_x", "source_y", "target_x", "target_y"}},
                              {"triangles_columns", {"idx_vertex1", "idx_vertex2", "idx_vertex3"}},
                              {"vertices", {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}}},
                              {"triangles", {{0, 1, 2}}}};
        tooltest::WriteText(folder / "t.json", tin.dump());
        piecewise::kit::StoredModel plain = piecewise::kit::LoadModelFile(folder / "plain.pwm");
        piecewise::kit::StoreModel(*plain.xform, folder / "crs.pwm", {definition, definition});
        const std::string gcps = "<GCPList Projection=\"" + XmlEscaped(definition) +
                                 "\"><GCP Id=\"1\" Pixel=\"0\" Line=\"0\" X=\"0\" Y=\"0\"/>"
                                 "<GCP Id=\"2\" Pixel=\"40\" Line=\"0\" X=\"40\" Y=\"0\"/>"
                                 "<GCP Id=\"3\" Pixel=\"0\" Line=\"30\" X=\"0\" Y=\"-30\"/></GCPList>";
        const std::string band = "<VRTRasterBand dataType=\"Byte\" band=\"1\"><SimpleSource><SourceFilename "
                                 "relativeToVRT=\"1\">in.tif</SourceFilename><SourceBand>1</SourceBand>"
                                 "</SimpleSource></VRTRasterBand>";
        tooltest::WriteText(folder / "gcps.vrt",
                            "<VRTDataset rasterXSize=\"40\" rasterYSize=\"30\">" + gcps + band + "</VRTDataset>");
        tooltest::WriteText(folder / "srs.vrt", "<VRTDataset rasterXSize=\"40\" rasterYSize=\"30\"><SRS>" +
                                                    XmlEscaped(definition) + "</SRS>" + band + "</VRTDataset>");
        counter->Opens(); // what writing them here did is not the tool's
        const std::string model = folder / "crs.pwm";
        return {
            {"fit", folder / "g.points", "-o", folder / "out.pwm"},
            {"import-tin", folder / "t.json", "-o", folder / "out.pwm"},
            {"info", model},
            {"info", "--json", model},
            {"export-geojson", model, "--side", "source"},
            {"compare", model, folder / "plain.pwm"},
            {"warp", "-q", "-m", model, folder / "in.tif", folder / "out.tif"},
            {"fit", folder / "gcps.vrt", "-o", folder / "out.pwm"},
            {"warp", "-q", "-m", folder / "plain.pwm", folder / "srs.vrt", folder / "out.tif"},
        };
    }

    TempFolder folder;
    std::unique_ptr<tooltest::OpenCounter> counter;
};

TEST_F(CrsFileReferencesRun, NoFormOfADefinitionFromAFileOpensTheFilesItNames)
{
    for (const Form& form : Forms(named())) {
        ASSERT_FALSE(form.definition.empty()) << form.label;
        for (const std::vector<std::string>& args : RunsReading(form.definition)) {
            const std::string what = form.label + ": " + args[0] + " " + args[1];
            RunResult run = RunTool(args);
            EXPECT_EQ(Total(counter->Opens()), 0) << what;
            if (args[0] == "info") {
                // info names the CRS it will not read and carries on (its JSON gives the text as kept).
                EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
                EXPECT_EQ(run.out.find("names another file (") == std::string::npos, args[1] == "--json")
                    << what << ": " << run.out;
            } else if (args[0] == "compare") {
                // The pieces are judged; a CRS that is not read does not go with the other's.
                EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
                EXPECT_EQ(run.err, "pwxform: note: the same pieces, but not the CRSs that go with them\n") << what;
            } else {
                EXPECT_EQ(run.exitCode, 1) << what << ": " << run.err;
                EXPECT_NE(run.err.find("names another file ("), std::string::npos) << what << ": " << run.err;
                EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": " << run.err;
            }
        }
    }
    EXPECT_FALSE(tooltest::Exists(folder / "out.pwm"));
    EXPECT_FALSE(tooltest::Exists(folder / "out.tif"));
}

TEST_F(CrsFileReferencesRun, TheCommandLineMayNameWhatItsUserChooses)
{
    const std::string init = "+init=" + named() + "/initfile:x";
    RunResult warp =
        RunTool({"warp", "-q", "-m", folder / "plain.pwm", folder / "in.tif", folder / "out.tif", "-a_srs", init});
    EXPECT_EQ(warp.exitCode, 0) << warp.err;
    EXPECT_GT(Total(counter->Opens()), 0); // the user's own init file was read
    // A model is a file others read: it cannot keep what they would refuse.
    RunResult fit = RunTool({"fit", folder / "plain.points", "-o", folder / "out.pwm", "--crs",
                             "+proj=longlat +datum=NAD27 +nadgrids=" + named() + "/grid.gsb +type=crs"});
    EXPECT_EQ(fit.exitCode, 1);
    EXPECT_NE(fit.err.find("a model cannot keep it, as it names another file ("), std::string::npos) << fit.err;
    EXPECT_FALSE(tooltest::Exists(folder / "out.pwm"));
}

} // namespace
