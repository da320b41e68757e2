// The CRS a model carries: read from control points and triangulations, kept through model
// files, bytes, copies and inversion, and named in GeoJSON; with every host resource released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitCases.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Export.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Import.h"
#include "piecewise/kit/Model.h"
#include "piecewise/kit/ModelBytes.h"
#include "support/HostFixture.h"
#include "support/TestFiles.h"

namespace {

using piecewise::kit::Comparison;
using piecewise::kit::Model;
using piecewise::kit::ModelCrs;

class KitModelCrs : public pwtest::HostFixture {};

// The CRS is set after the fit and plays no part in it, so models from this helper differ only in
// their CRS. An empty ModelCrs gives a model without one on either side.
Model SquareModel(ModelCrs crs)
{
    Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    model.SetCrs(std::move(crs));
    return model;
}

// The argument is pasted between two JSON members as it is: it must be empty or end with a comma,
// or the text is no longer valid JSON. The document holds a single triangle.
std::string Triangulation(const std::string& crsMembers)
{
    return R"({"file_type": "triangulation_file", "format_version": "1.0", )" + crsMembers +
           R"("vertices_columns": ["source_x", "source_y", "target_x", "target_y"],
              "triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"],
              "vertices": [[0, 0, 100, 200], [10, 0, 120, 200], [0, 10, 100, 180]],
              "triangles": [[0, 1, 2]]})";
}

TEST_F(KitModelCrs, FilesAndBytesKeepBothSidesAndAModelWithoutStaysAsBefore)
{
    pwtest::TempFolder folder;
    const ModelCrs crs{"EPSG:2393", "EPSG:3067"};
    Model model = SquareModel(crs);
    model.Store(folder / "named.pwm");
    Model loaded = Model::Load(folder / "named.pwm");
    EXPECT_EQ(loaded.Crs(), crs);
    EXPECT_EQ(loaded.Compare(model), Comparison::Same);
    EXPECT_EQ(piecewise::kit::ModelFromBytes(piecewise::kit::ModelToBytes(model)).Crs(), crs);
    // Storing and encoding must treat the CRS alike, down to the byte, or a model would depend on
    // the way it was saved.
    EXPECT_EQ(pwtest::ReadText(folder / "named.pwm"), piecewise::kit::ModelToBytes(model));

    // Without a CRS the file is the stored object alone, as files were before models had one.
    Model plain = SquareModel({});
    std::string bytes = piecewise::kit::ModelToBytes(plain);
    // The hex escape ends before the J, which is no hex digit, so the literal is five characters
    // long, as is the piece cut from the bytes.
    EXPECT_EQ(bytes.substr(0, 5), "\x89JMIF");
    // The second argument takes the place of the model's own CRS for this one encoding. An empty
    // one drops it here, and two lines down a given one is added to a model without any; both
    // results must equal those of a model that carried that CRS itself.
    EXPECT_EQ(piecewise::kit::ModelToBytes(model, {}), bytes);
    EXPECT_EQ(piecewise::kit::ModelFromBytes(bytes).Crs(), ModelCrs{});
    EXPECT_EQ(piecewise::kit::ModelToBytes(plain, crs), piecewise::kit::ModelToBytes(model));
}

TEST_F(KitModelCrs, CopiesKeepTheCrsAndInversionSwapsTheSides)
{
    Model model = SquareModel({"EPSG:2393", "EPSG:3067"});
    Model copy(model);
    EXPECT_EQ(copy.Crs(), model.Crs());
    Model assigned;
    assigned = model;
    EXPECT_EQ(assigned.Crs(), model.Crs());
    EXPECT_EQ(model.Inverse().Crs(), (ModelCrs{"EPSG:3067", "EPSG:2393"}));
    // Inverse above returns a new model, while Invert changes the copy in place. The check of the
    // first model afterwards shows that a copy does not share its CRS with the original.
    copy.Invert();
    EXPECT_EQ(copy.Crs(), (ModelCrs{"EPSG:3067", "EPSG:2393"}));
    EXPECT_EQ(model.Crs(), (ModelCrs{"EPSG:2393", "EPSG:3067"}));
}

TEST_F(KitModelCrs, TriangulationsGiveTheirCrsAndAnUnknownOneIsAnError)
{
    Model model = piecewise::kit::ImportTriangulationText(
        Triangulation(R"("input_crs": "EPSG:4258", "output_crs": "EPSG:4273", )"), "tin");
    EXPECT_EQ(model.Crs(), (ModelCrs{"EPSG:4258", "EPSG:4273"}));
    // An empty string counts as no CRS, the same as a missing member, and is not looked up as a
    // definition.
    EXPECT_EQ(piecewise::kit::ImportTriangulationText(Triangulation(R"("output_crs": "", )"), "tin").Crs(), ModelCrs{});
    EXPECT_EQ(piecewise::kit::ImportTriangulationText(Triangulation(""), "tin").Crs(), ModelCrs{});
    EXPECT_EQ(kittest::ErrorOf([] {
                  piecewise::kit::ImportTriangulationText(Triangulation(R"("output_crs": "EPSG:999999", )"), "tin");
              }),
              "tin: output_crs EPSG:999999: not a CRS GDAL knows");
    // A bare number is refused by its JSON type, not read as an EPSG code. The message names the
    // member, where the one for an unknown code also quotes the value.
    EXPECT_EQ(kittest::ErrorOf(
                  [] { piecewise::kit::ImportTriangulationText(Triangulation(R"("input_crs": 4258, )"), "tin"); }),
              "tin: \"input_crs\" is not a string");
}

TEST_F(KitModelCrs, ControlPointFilesGiveTheCrsOfTheirFirstLine)
{
    pwtest::TempFolder folder;
    const std::string points = "0 0 100 200\n10 0 120 200\n0 10 100 180\n";
    struct Case {
        const char* firstLine;
        const char* crs;
    };
    // clang-format off
    const Case cases[] = {
        {"#CRS: EPSG:3067\n", "EPSG:3067"},
        {"#CRS:EPSG:3067  \r\n", "EPSG:3067"},
        {"#CRS: \n", ""},
        {"# a comment\n", ""},
        {"", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        pwtest::WriteText(folder / "gcps.txt", c.firstLine + points);
        piecewise::kit::ControlPointFile file = piecewise::kit::LoadControlPointFile(folder / "gcps.txt");
        EXPECT_EQ(file.crs, c.crs) << c.firstLine;
        // The count guards both ways: the header must not be read as a point, and without a header
        // the first point must not be swallowed in its place.
        EXPECT_EQ(file.pairs.size(), 3u) << c.firstLine;
    }
    pwtest::WriteText(folder / "gcps.txt", "#CRS: EPSG:999999\n" + points);
    // The / binds tighter than the +, so the path is joined first and the rest of the message is
    // then appended to it.
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::LoadControlPointFile(folder / "gcps.txt"); }),
              folder / "gcps.txt" + " line 1: #CRS: EPSG:999999: not a CRS GDAL knows");
}

TEST_F(KitModelCrs, ADefinitionInsideAFileNeverOpensAnotherFile)
{
    pwtest::TempFolder folder;
    const std::string wkt = piecewise::kit::CrsWkt("EPSG:3067", "test", piecewise::kit::CrsOrigin::CommandLine);
    // The file holds a valid definition, so the failure below can only come from refusing the path
    // itself. Where the origin is a file's contents, a path is just text that is not a CRS.
    pwtest::WriteText(folder / "crs.wkt", wkt);
    pwtest::WriteText(folder / "gcps.txt", "#CRS: " + folder / "crs.wkt" + "\n0 0 1 1\n1 0 2 1\n0 1 1 2\n");
    // Without an exception ErrorOf gives "(no error)", which lacks the phrase, so an accepted path
    // fails here as well.
    EXPECT_NE(kittest::ErrorOf([&] {
                  piecewise::kit::LoadControlPointFile(folder / "gcps.txt");
              }).find("not a CRS GDAL knows"),
              std::string::npos);
    // The command line may name a file; a model keeps what it read, not the file's name.
    EXPECT_EQ(piecewise::kit::StorableCrs(folder / "crs.wkt", "--crs"), wkt);
    // A code is stored as it was written; only the content of a named file replaces the argument.
    EXPECT_EQ(piecewise::kit::StorableCrs("EPSG:3067", "--crs"), "EPSG:3067");
}

TEST_F(KitModelCrs, DefinitionsAreComparedAndNamedAsGdalKnowsThem)
{
    const std::string wkt = piecewise::kit::CrsWkt("EPSG:3067", "test", piecewise::kit::CrsOrigin::FileContents);
    // The comparison is by meaning, since a short code and its full WKT share no text. Two empty
    // definitions agree, but an empty one never matches a named CRS in the checks below.
    EXPECT_TRUE(piecewise::kit::SameCrs("EPSG:3067", wkt));
    EXPECT_TRUE(piecewise::kit::SameCrs("", ""));
    EXPECT_FALSE(piecewise::kit::SameCrs("EPSG:3067", ""));
    EXPECT_FALSE(piecewise::kit::SameCrs("EPSG:3067", "EPSG:4326"));
    EXPECT_EQ(piecewise::kit::CrsTitle("EPSG:3067"), "ETRS89 / TM35FIN(E,N) (EPSG:3067)");
    EXPECT_EQ(piecewise::kit::CrsTitle(wkt), "ETRS89 / TM35FIN(E,N) (EPSG:3067)");
    // The empty field between the two colons is the version of the authority's register, which the
    // URN form allows to be left out.
    EXPECT_EQ(piecewise::kit::CrsUrn(wkt), "urn:ogc:def:crs:EPSG::3067");
    // Without an authority the WKT itself names it.
    const std::string local = "+proj=tmerc +lat_0=0 +lon_0=21.5 +k=1 +x_0=500 +y_0=0 +ellps=GRS80 +units=m +no_defs";
    // Only the beginning is compared, enough to tell a WKT of a projected CRS from a URN.
    EXPECT_EQ(piecewise::kit::CrsUrn(local).rfind("PROJCS[", 0), 0u);
    EXPECT_EQ(
        kittest::ErrorOf([] { piecewise::kit::CheckCrs("nonsense", "ctx", piecewise::kit::CrsOrigin::CommandLine); }),
        "ctx nonsense: not a CRS GDAL knows");
}

// Without a side, a side that every model has: both where the CRSs agree or neither has one, else
// the destination side, as for a fitted model's pixel side without a CRS.
TEST_F(KitModelCrs, GeoJsonWithoutASideExportsEveryModel)
{
    using piecewise::kit::RegionSide;
    struct Case {
        piecewise::kit::ModelCrs crs;
        RegionSide side;
    };
    // The last case shows that the fallback is fixed: the destination is taken even where only the
    // source side has a CRS. Both is not possible for unequal sides, because ToGeoJson refuses it,
    // as the next test checks.
    for (const Case& c : std::vector<Case>{{{}, RegionSide::Both},
                                           {{"EPSG:3067", "EPSG:3067"}, RegionSide::Both},
                                           {{"", "EPSG:3067"}, RegionSide::Destination},
                                           {{"EPSG:2393", "EPSG:3067"}, RegionSide::Destination},
                                           {{"EPSG:3067", ""}, RegionSide::Destination}}) {
        Model model = SquareModel(c.crs);
        EXPECT_EQ(piecewise::kit::DefaultRegionSide(model), c.side) << c.crs.input << " " << c.crs.output;
        EXPECT_EQ(piecewise::kit::ToGeoJson(model), piecewise::kit::ToGeoJson(model, c.side));
    }
}

TEST_F(KitModelCrs, GeoJsonNamesTheCrsOfTheSideItHolds)
{
    Model model = SquareModel({"EPSG:2393", "EPSG:3067"});
    // The text is open at its end, and each search adds the code with its closing quote, so that
    // 3067 cannot match a longer number. It relies on output without spaces and with "properties"
    // first inside "crs".
    const std::string member = R"("crs":{"properties":{"name":"urn:ogc:def:crs:EPSG::)";
    std::string destination = piecewise::kit::ToGeoJson(model, piecewise::kit::RegionSide::Destination);
    EXPECT_NE(destination.find(member + "3067\"}"), std::string::npos) << destination;
    std::string source = piecewise::kit::ToGeoJson(model, piecewise::kit::RegionSide::Source);
    EXPECT_NE(source.find(member + "2393\"}"), std::string::npos) << source;
    // A collection has one "crs" member, so two sides in different systems cannot share it. The
    // message gives the title of each side's CRS to show why.
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::ToGeoJson(model, piecewise::kit::RegionSide::Both); }),
              "both sides: the source side is in KKJ / Finland Uniform Coordinate System (EPSG:2393) and the "
              "destination side is in ETRS89 / TM35FIN(E,N) (EPSG:3067); one collection cannot hold both (export "
              "one side)");
    // Both sides in one CRS, however it is written, go into one collection; no CRS, no member.
    model.SetCrs({"EPSG:3067", piecewise::kit::CrsWkt("EPSG:3067", "", piecewise::kit::CrsOrigin::FileContents)});
    EXPECT_NE(piecewise::kit::ToGeoJson(model).find(member + "3067\"}"), std::string::npos);
    model.SetCrs({});
    EXPECT_EQ(piecewise::kit::ToGeoJson(model).find("\"crs\""), std::string::npos);
    // A side without a CRS is not assumed to share that of the other side; the pair counts as
    // different and is refused like two named systems.
    model.SetCrs({"", "EPSG:3067"});
    EXPECT_EQ(kittest::ErrorOf([&] { piecewise::kit::ToGeoJson(model, piecewise::kit::RegionSide::Both); }),
              "both sides: the source side has no CRS and the destination side is in ETRS89 / TM35FIN(E,N) "
              "(EPSG:3067); one collection cannot hold both (export one side)");
}

} // namespace
