// The CRS through the tool: fit and import-tin keep it in the model file, info shows it, invert
// swaps it, warp writes it into the raster and export-geojson names it; what is unknown or
// damaged is one line and leaves no file.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "ToolTestSupport.h"

namespace {

using tooltest::RunApp;
using tooltest::RunResult;
using tooltest::RunTool;
using tooltest::TempFolder;

// Four corners of a 40 by 30 raster at one map unit per pixel, with sourceY running negative
// downwards: sourceY -30 goes with mapY 6999970, 30 below 7000000. There is no #CRS line, so each
// test can put its own in front.
const char kPoints[] = "mapX,mapY,sourceX,sourceY,enable\n"
                       "500000,7000000,0,0,1\n500040,7000000,40,0,1\n"
                       "500000,6999970,0,-30,1\n500040,6999970,40,-30,1\n";

// One triangle whose target is its source shifted by -3000000 in x and -3000 in y: 3300000,
// 6800000 goes to 300000, 6797000. The two sides name different CRSs, so a mix-up of the sides
// shows.
const char kTin[] = R"({"file_type": "triangulation_file", "format_version": "1.0",
    "input_crs": "EPSG:2393", "output_crs": "EPSG:3067",
    "vertices_columns": ["source_x", "source_y", "target_x", "target_y"],
    "triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"],
    "vertices": [[3300000, 6800000, 300000, 6797000], [3300100, 6800000, 300100, 6797000],
                 [3300000, 6800100, 300000, 6797100]],
    "triangles": [[0, 1, 2]]})";

// Fits kPoints with firstLine in front, which must be empty or end in its own newline, or it would
// run into the column names. Each call overwrites the same gcps.points and m.pwm, so a path
// returned earlier then holds the newer model.
std::string FitPoints(const TempFolder& folder, const std::string& firstLine)
{
    tooltest::WriteText(folder / "gcps.points", firstLine + kPoints);
    RunResult run = RunTool({"fit", folder / "gcps.points", "-o", folder / "m.pwm"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return folder / "m.pwm";
}

// Appends the value as four bytes, lowest first, whatever the machine's byte order: 258 becomes 02
// 01 00 00.
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A metadata header as a later version of the tool might write it, before a stored object.
std::string WithHeader(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& object)
{
    // Eight bytes of signature, which puts the version at byte 8. The entry count follows, then
    // each name and text with its length in front, then the checksum.
    std::string header = "\x89PWMD\r\n\x1a";
    PutU32(header, 1);
    PutU32(header, static_cast<uint32_t>(entries.size()));
    for (const auto& [name, text] : entries) {
        PutU32(header, static_cast<uint32_t>(name.size()));
        header += name;
        PutU32(header, static_cast<uint32_t>(text.size()));
        header += text;
    }
    // The checksum covers everything before it, signature included. It is computed before PutU32
    // appends to the header, so its own four bytes are not part of it.
    PutU32(header, static_cast<uint32_t>(
                       crc32(0L, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()))));
    return header + object;
}

// The CRS lines of info's text.
std::string CrsLines(const std::string& model)
{
    RunResult run = RunTool({"info", model});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Takes everything from the first CRS line to the end, so a test comparing the whole result
    // also checks that nothing follows the CRS lines. A model for which info prints none gives an
    // empty string.
    size_t at = run.out.find("input CRS:");
    return at == std::string::npos ? "" : run.out.substr(at);
}

// Follows one definition through fit, info, invert and compare. The CRS of the points belongs to
// the map coordinates, so it is the output CRS of the fitted model and the input CRS of its
// inverse.
TEST(CrsRun, FitKeepsThePointsCrsInfoShowsItAndInvertSwapsIt)
{
    TempFolder folder;
    std::string model = FitPoints(folder, "#CRS: EPSG:3067\n");
    EXPECT_EQ(CrsLines(model), "input CRS:          none\n"
                               "output CRS:         ETRS89 / TM35FIN(E,N) (EPSG:3067)\n");
    RunResult json = RunTool({"info", "--json", model});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_TRUE(j["input_crs"].is_null());
    // The JSON gives the definition as the points file wrote it, where the text output above adds
    // the name GDAL has for it.
    EXPECT_EQ(j["output_crs"], "EPSG:3067");

    ASSERT_EQ(RunTool({"invert", model, "-o", folder / "inverse.pwm"}).exitCode, 0);
    EXPECT_EQ(CrsLines(folder / "inverse.pwm"), "input CRS:          ETRS89 / TM35FIN(E,N) (EPSG:3067)\n"
                                                "output CRS:         none\n");
    // compare judges the pieces, and says so when the CRSs do not go with its verdict.
    RunResult inverse = RunTool({"compare", model, folder / "inverse.pwm"});
    EXPECT_EQ(inverse.out, "inverse\n");
    // No note here: the inverse has the CRSs swapped along with the pieces, so they agree with the
    // verdict.
    EXPECT_EQ(inverse.err, "");
    // Called for its side effect: gcps.points now has no #CRS line, so the next two models have
    // the same pieces and differ just in what --crs adds. It also replaces the file that model
    // points to.
    FitPoints(folder, "");
    ASSERT_EQ(RunTool({"fit", folder / "gcps.points", "-o", folder / "plain.pwm"}).exitCode, 0);
    ASSERT_EQ(RunTool({"fit", folder / "gcps.points", "-o", folder / "named.pwm", "--crs", "EPSG:3067"}).exitCode, 0);
    RunResult same = RunTool({"compare", folder / "plain.pwm", folder / "named.pwm"});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.out, "same\n");
    EXPECT_EQ(same.err, "pwxform: note: the same pieces, but not the CRSs that go with them\n");

    // --crs names it when the file does not, and wins over the file's line.
    tooltest::WriteText(folder / "plain.txt", "0 0 500000 7000000\n40 0 500040 7000000\n0 30 500000 6999970\n");
    ASSERT_EQ(RunTool({"fit", folder / "plain.txt", "-o", folder / "named.pwm", "--crs", "EPSG:4326"}).exitCode, 0);
    EXPECT_NE(CrsLines(folder / "named.pwm").find("output CRS:         WGS 84 (EPSG:4326)"), std::string::npos);
    ASSERT_EQ(RunTool({"fit", folder / "gcps.points", "-o", folder / "over.pwm", "--crs", "EPSG:3857"}).exitCode, 0);
    EXPECT_NE(CrsLines(folder / "over.pwm").find("(EPSG:3857)"), std::string::npos);
}

// A model with no CRS has no metadata header: the file starts directly with the stored object. A
// #CRS line with nothing after it counts as no CRS.
TEST(CrsRun, AModelWithoutACrsIsWrittenAsBeforeAndInfoSaysNothingOfIt)
{
    TempFolder folder;
    std::string model = FitPoints(folder, "");
    EXPECT_EQ(tooltest::ReadText(model).substr(0, 5), "\x89JMIF");
    EXPECT_EQ(CrsLines(model), "");
    std::string qgisWithoutCrs = FitPoints(folder, "#CRS: \n");
    EXPECT_EQ(CrsLines(qgisWithoutCrs), "");

    // Entries this version does not know are skipped.
    tooltest::WriteText(folder / "later.pwm", WithHeader({{"later_entry", "anything"}, {"input_crs", "EPSG:4326"}},
                                                         tooltest::ReadText(model)));
    // The unknown entry comes first, so input_crs is found only if the reader steps over the other
    // by its length. An absent output_crs shows as none once the other side has one.
    EXPECT_EQ(CrsLines(folder / "later.pwm"), "input CRS:          WGS 84 (EPSG:4326)\n"
                                              "output CRS:         none\n");
}

// Exports each side on its own and expects the collection to carry that side's CRS, then checks
// that asking for both is refused, as the two differ.
TEST(CrsRun, ImportTinKeepsBothSidesAndGeoJsonNamesEachSide)
{
    TempFolder folder;
    tooltest::WriteText(folder / "tin.json", kTin);
    ASSERT_EQ(RunTool({"import-tin", folder / "tin.json", "-o", folder / "m.pwm"}).exitCode, 0);
    EXPECT_EQ(CrsLines(folder / "m.pwm"), "input CRS:          KKJ / Finland Uniform Coordinate System (EPSG:2393)\n"
                                          "output CRS:         ETRS89 / TM35FIN(E,N) (EPSG:3067)\n");
    for (const auto& [side, code] :
         std::vector<std::pair<std::string, std::string>>{{"source", "2393"}, {"destination", "3067"}}) {
        RunResult run = RunTool({"export-geojson", folder / "m.pwm", "--side", side});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        nlohmann::json j = nlohmann::json::parse(run.out);
        EXPECT_EQ(j["crs"]["type"], "name");
        EXPECT_EQ(j["crs"]["properties"]["name"], "urn:ogc:def:crs:EPSG::" + code);
        EXPECT_EQ(j["features"].size(), 1u);
    }
    // Both sides in one collection would put two CRSs' coordinates under one name.
    tooltest::WriteText(folder / "keep.geojson", "before");
    RunResult both = RunTool({"export-geojson", folder / "m.pwm", "--side", "both", "-o", folder / "keep.geojson"});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_EQ(both.err, "pwxform: both sides: the source side is in KKJ / Finland Uniform Coordinate System "
                        "(EPSG:2393) and the destination side is in ETRS89 / TM35FIN(E,N) (EPSG:3067); one "
                        "collection cannot hold both (export one side)\n");
    EXPECT_EQ(tooltest::ReadText(folder / "keep.geojson"), "before");
}

// Without --side, every model exports: both sides where they share a CRS or neither has one, else
// the destination side with a note (a fitted model's pixel side has no CRS).
TEST(CrsRun, ExportGeoJsonDefaultsToASideEveryModelHas)
{
    TempFolder folder;
    tooltest::WriteText(folder / "tin.json", kTin);
    ASSERT_EQ(RunTool({"import-tin", folder / "tin.json", "-o", folder / "tin.pwm"}).exitCode, 0);
    tooltest::WriteText(folder / "plain.txt", "0 0 0 0\n40 0 40 0\n0 30 0 30\n");
    ASSERT_EQ(RunTool({"fit", folder / "plain.txt", "-o", folder / "plain.pwm"}).exitCode, 0);
    const std::string note = "pwxform: note: the destination regions only, as the source side is in another CRS "
                             "(--side source for those)\n";
    struct Case {
        std::string model;
        std::vector<std::string> sides;
        std::string crs; // of the collection, empty for none
        std::string err;
    };
    // The three cases are a CRS on the destination only, a different CRS on each side, and none at
    // all. The first two fall back to the destination with the note; the last gives both sides and
    // no note.
    for (const Case& c : std::vector<Case>{
             {FitPoints(folder, "#CRS: EPSG:3067\n"), {"destination"}, "urn:ogc:def:crs:EPSG::3067", note},
             {folder / "tin.pwm", {"destination"}, "urn:ogc:def:crs:EPSG::3067", note},
             {folder / "plain.pwm", {"source", "destination"}, "", ""},
         }) {
        RunResult run = RunTool({"export-geojson", c.model});
        ASSERT_EQ(run.exitCode, 0) << c.model << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.model;
        nlohmann::json j = nlohmann::json::parse(run.out);
        std::vector<std::string> sides;
        for (const nlohmann::json& feature : j["features"]) {
            std::string side = feature["properties"]["side"];
            // Keeps each side once, in order of first appearance, so the number of pieces does not
            // matter but source has to come before destination.
            if (std::find(sides.begin(), sides.end(), side) == sides.end()) {
                sides.push_back(side);
            }
        }
        EXPECT_EQ(sides, c.sides) << c.model;
        // A collection without a crs member becomes an empty string, which is what the case
        // without a CRS expects.
        EXPECT_EQ(j.contains("crs") ? j["crs"]["properties"]["name"].get<std::string>() : "", c.crs) << c.model;
    }
}

TEST(CrsRun, WarpWritesTheModelsCrsUnlessCrsNamesAnother)
{
    TempFolder folder;
    std::string model = FitPoints(folder, "#CRS: EPSG:3067\n");
    std::string out;
    // The raster is 40 by 30 to match the corners in kPoints.
    ASSERT_EQ(RunApp("gdal_create -q -of GTiff -outsize 40 30 -bands 1 -burn 7 '" + folder / "in.tif" + "'", &out), 0)
        << out;
    ASSERT_EQ(RunTool({"warp", "-q", "-m", model, folder / "in.tif", folder / "out.tif"}).exitCode, 0);
    ASSERT_EQ(RunApp("gdalsrsinfo -o epsg '" + folder / "out.tif" + "'", &out), 0) << out;
    EXPECT_NE(out.find("EPSG:3067"), std::string::npos) << out;
    // The model still holds EPSG:3067, so finding 3857 in the raster shows that the option wins.
    ASSERT_EQ(
        RunTool({"warp", "-q", "-m", model, folder / "in.tif", folder / "other.tif", "--crs", "EPSG:3857"}).exitCode,
        0);
    ASSERT_EQ(RunApp("gdalsrsinfo -o epsg '" + folder / "other.tif" + "'", &out), 0) << out;
    EXPECT_NE(out.find("EPSG:3857"), std::string::npos) << out;
}

TEST(CrsRun, FitFromGcpsKeepsTheirCrs)
{
    TempFolder folder;
    std::string out;
    ASSERT_EQ(RunApp("gdal_create -q -of GTiff -outsize 40 30 -bands 1 '" + folder / "plain.tif" + "'", &out), 0)
        << out;
    // The same four corners as kPoints, given as pixel, line, easting and northing, but with the
    // line counted downwards as positive. The CRS reaches fit through the raster's GCPs instead of
    // a #CRS line.
    ASSERT_EQ(RunApp("gdal_translate -q -a_srs EPSG:3067 -gcp 0 0 500000 7000000 -gcp 40 0 500040 7000000 "
                     "-gcp 0 30 500000 6999970 -gcp 40 30 500040 6999970 '" +
                         folder / "plain.tif" + "' '" + folder / "gcp.tif" + "'",
                     &out),
              0)
        << out;
    RunResult run = RunTool({"fit", folder / "gcp.tif", "-o", folder / "m.pwm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(CrsLines(folder / "m.pwm").find("output CRS:         ETRS89 / TM35FIN(E,N) (EPSG:3067)"),
              std::string::npos);
}

// Tries an unknown CRS from each place one can come from: the points file, the option and the
// triangulation. Each message says where the text stood, so the user knows what to correct.
TEST(CrsRun, AnUnknownCrsIsOneLineAndWritesNoModel)
{
    TempFolder folder;
    tooltest::WriteText(folder / "bad.points", std::string("#CRS: EPSG:999999\n") + kPoints);
    tooltest::WriteText(folder / "good.points", kPoints);
    std::string tin = kTin;
    // Changes output_crs alone, since input_crs holds another code; the 9 is the length of
    // "EPSG:3067".
    tin.replace(tin.find("EPSG:3067"), 9, "EPSG:999999");
    tooltest::WriteText(folder / "bad.json", tin);
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string m = folder / "m.pwm";
    const std::vector<Case> cases = {
        {{"fit", folder / "bad.points", "-o", m},
         "pwxform: " + folder / "bad.points" + " line 1: #CRS: EPSG:999999: not a CRS GDAL knows\n"},
        {{"fit", folder / "good.points", "-o", m, "--crs", "nonsense"},
         "pwxform: --crs nonsense: not a CRS GDAL knows\n"},
        {{"import-tin", folder / "bad.json", "-o", m},
         "pwxform: " + folder / "bad.json" + ": output_crs EPSG:999999: not a CRS GDAL knows\n"},
    };
    for (const Case& c : cases) {
        RunResult run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments[1];
        EXPECT_EQ(run.err, c.err);
        // All cases share one output path and nothing has written it yet, so a model left by any
        // of them would show here. The successful fit has to stay after the loop.
        EXPECT_FALSE(tooltest::Exists(m)) << c.arguments[1];
    }
    // --crs stands in for a line GDAL cannot read.
    RunResult given = RunTool({"fit", folder / "bad.points", "-o", m, "--crs", "EPSG:3067"});
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_NE(CrsLines(m).find("(EPSG:3067)"), std::string::npos);
}

// Damages a good model file in one way at a time and expects info to say which. The wrong bytes
// are made from a file the tool wrote itself, so the header's real layout is what gets tested.
TEST(CrsRun, DamagedMetadataIsRefusedWithWhatIsWrong)
{
    TempFolder folder;
    std::string model = FitPoints(folder, "#CRS: EPSG:3067\n");
    const std::string bytes = tooltest::ReadText(model);
    const size_t text = bytes.find("EPSG:3067");
    ASSERT_NE(text, std::string::npos);
    std::string flipped = bytes;
    // Turns EPSG:3067 into EPSG:4067. The length stays the same and the text still looks like a
    // code, so it is the checksum that has to catch it.
    flipped[text + 5] = '4';
    std::string version = bytes;
    // Byte 8 is the lowest byte of the version, right after the signature. The checksum no longer
    // matches either, yet the version is what must be reported, so it has to be judged first.
    version[8] = 2;
    struct Case {
        std::string name;
        std::string bytes;
        std::string err;
    };
    // "cut" ends two characters into the CRS text, inside the header, while "object cut" keeps the
    // header whole and loses the last 10 bytes of the object. "nested" puts a valid header without
    // entries in front of a file that already has one.
    const std::vector<Case> cases = {
        {"flipped", flipped, "the model file's metadata is damaged (checksum mismatch)"},
        {"cut", bytes.substr(0, text + 2), "the model file's metadata is cut short (entry text)"},
        {"version", version, "model file metadata of version 2, which this version cannot read"},
        {"object cut", bytes.substr(0, bytes.size() - 10), "not a readable model"},
        {"nested", WithHeader({}, bytes), "the model file's metadata is damaged (a second header follows it)"},
    };
    for (const Case& c : cases) {
        tooltest::WriteText(folder / c.name, c.bytes);
        RunResult run = RunTool({"info", folder / c.name});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        // Compares the beginning of the line only, so more detail may follow the expected words.
        EXPECT_EQ(run.err.rfind("pwxform: " + folder / c.name + ": " + c.err, 0), 0u) << run.err;
        // The first newline must be the last character, which means exactly one line. An empty
        // text would also pass, as 0 - 1 wraps round to npos, but the check above rules that out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

} // namespace
