// pwxform warp-vector: exact segments (a vertex at every crossing, each on the input segment
// when mapped back), parcel coverages kept whole, what survives each format's round trip, points
// without an image, the CRS, and the ogr2ogr-style options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "piecewise/kit/Fit.h"
#include "piecewise/kit/SegmentSplit.h"
#include "ToolTestSupport.h"

namespace {

using piecewise::kit::Fit;
using piecewise::kit::FitOptions;
using piecewise::kit::Model;
using piecewise::kit::ModelCrs;
using piecewise::kit::OutsideKind;
using piecewise::kit::Point;
using piecewise::kit::PointPair;
using tooltest::ReadText;
using tooltest::RunTool;
using tooltest::TempFolder;

struct Closer {
    void operator()(GDALDataset* d) const { GDALClose(d); }
};
using Dataset = std::unique_ptr<GDALDataset, Closer>;
struct FeatureDeleter {
    void operator()(OGRFeature* f) const { OGRFeature::DestroyFeature(f); }
};
using Feature = std::unique_ptr<OGRFeature, FeatureDeleter>;

// A jittered grid over 0..100 onto a bent map, as a model file, with the CRSs given.
std::string WriteModel(const TempFolder& folder, OutsideKind outside, const ModelCrs& crs = {})
{
    std::vector<PointPair> points;
    for (int row = 0; row <= 10; ++row) {
        for (int column = 0; column <= 10; ++column) {
            const double x = column * 10.0 + ((column * 7 + row * 3) % 5 - 2) * 0.7 * (column % 10 != 0);
            const double y = row * 10.0 + ((column * 3 + row * 5) % 7 - 3) * 0.5 * (row % 10 != 0);
            points.push_back({{x, y}, {1000 + 2 * x + 0.01 * y * y, 5000 + 2 * y + 0.004 * x * x}});
        }
    }
    FitOptions options;
    options.outside = outside;
    Model model = Fit(points, options).model;
    model.SetCrs(crs);
    const std::string path = folder / "bent.pwm";
    model.Store(path);
    return path;
}

Dataset Create(const std::string& driver, const std::string& path)
{
    GDALAllRegister();
    GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver.c_str());
    return Dataset(d->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
}

Dataset Open(const std::string& path)
{
    GDALAllRegister();
    return Dataset(static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
}

std::unique_ptr<OGRSpatialReference> Srs(int epsg)
{
    auto srs = std::make_unique<OGRSpatialReference>();
    srs->importFromEPSG(epsg);
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// One layer of the given geometries (WKT), FIDs from 1 unless given.
void WriteLayer(GDALDataset& dataset, const std::string& name, OGRwkbGeometryType type,
                const std::vector<std::string>& wkts, const OGRSpatialReference* srs = nullptr)
{
    OGRLayer* layer = dataset.CreateLayer(name.c_str(), const_cast<OGRSpatialReference*>(srs), type, nullptr);
    ASSERT_NE(layer, nullptr);
    OGRFieldDefn id("id", OFTInteger);
    layer->CreateField(&id);
    for (size_t i = 0; i < wkts.size(); ++i) {
        Feature feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        feature->SetField("id", static_cast<int>(i));
        OGRGeometry* geometry = nullptr;
        ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkts[i].c_str(), nullptr, &geometry), OGRERR_NONE) << wkts[i];
        feature->SetGeometryDirectly(geometry);
        ASSERT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
    }
}

std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::vector<Point> ReadPointLines(const std::string& text)
{
    std::vector<Point> points;
    std::istringstream in(text);
    for (Point p; in >> p.x >> p.y;) {
        points.push_back(p);
    }
    return points;
}

double DistanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

TEST(WarpVector, LineAcrossTrianglesHasAVertexAtEachCrossingOnTheSegment)
{
    TempFolder folder;
    const std::string model = WriteModel(folder, OutsideKind::None);
    const Point a{1.5, 2.5}, b{98.5, 91.5};
    {
        Dataset in = Create("GeoJSON", folder / "line.geojson");
        WriteLayer(*in, "line", wkbLineString,
                   {"LINESTRING (" + Number(a.x) + " " + Number(a.y) + "," + Number(b.x) + " " + Number(b.y) + ")"});
    }
    for (bool split : {true, false}) {
        const std::string out = folder / (split ? "split.geojson" : "plain.geojson");
        std::vector<std::string> args{"warp-vector", "-m", model, folder / "line.geojson", out};
        if (!split) {
            args.push_back("--no-split");
        }
        auto run = RunTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "layer line: 1 feature\nwritten to " + out + " (GeoJSON)\n");
        Dataset result = Open(out);
        ASSERT_TRUE(result);
        Feature feature(result->GetLayer(0)->GetNextFeature());
        const OGRLineString* line = feature->GetGeometryRef()->toLineString();
        const Model loaded = Model::Load(model);
        const size_t crossings = piecewise::kit::SegmentSplitter(loaded, {}).Crossings(a, b).size();
        ASSERT_GT(crossings, 20U);
        ASSERT_EQ(static_cast<size_t>(line->getNumPoints()), split ? crossings + 2 : 2);
        // The ends are transform's images, digit for digit; every vertex maps back onto the segment.
        std::string text;
        for (int i = 0; i < line->getNumPoints(); ++i) {
            text += Number(line->getX(i)) + " " + Number(line->getY(i)) + "\n";
        }
        auto ends = RunTool({"transform", "-m", model},
                            Number(a.x) + " " + Number(a.y) + "\n" + Number(b.x) + " " + Number(b.y) + "\n");
        const std::vector<Point> expected = ReadPointLines(ends.out);
        EXPECT_EQ(line->getX(0), expected[0].x);
        EXPECT_EQ(line->getY(0), expected[0].y);
        EXPECT_EQ(line->getX(line->getNumPoints() - 1), expected[1].x);
        EXPECT_EQ(line->getY(line->getNumPoints() - 1), expected[1].y);
        auto back = RunTool({"transform", "-m", model, "--inverse"}, text);
        ASSERT_EQ(back.exitCode, 0) << back.err;
        for (const Point& p : ReadPointLines(back.out)) {
            EXPECT_LT(DistanceToSegment(p, a, b), 1e-9);
        }
    }
}

// Each segment of the output once per parcel beside it: interior edges twice, the outline once.
using SegmentKey = std::tuple<double, double, double, double>;

TEST(WarpVector, ParcelCoverageStaysACoverage)
{
    TempFolder folder;
    const std::string model = WriteModel(folder, OutsideKind::None);
    const int n = 12;
    auto corner = [&](int i, int j) { return Number(2 + i * 95.0 / n) + " " + Number(3 + j * 94.0 / n); };
    std::vector<std::string> parcels;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            parcels.push_back("POLYGON ((" + corner(i, j) + "," + corner(i + 1, j) + "," + corner(i + 1, j + 1) + "," +
                              corner(i, j + 1) + "," + corner(i, j) + "))");
        }
    }
    {
        Dataset in = Create("GPKG", folder / "parcels.gpkg");
        WriteLayer(*in, "parcels", wkbPolygon, parcels);
    }
    auto run = RunTool({"warp-vector", "-m", model, folder / "parcels.gpkg", folder / "out.gpkg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Dataset out = Open(folder / "out.gpkg");
    ASSERT_TRUE(out);
    OGRLayer* layer = out->GetLayerByName("parcels");
    ASSERT_NE(layer, nullptr);
    double sum = 0;
    OGRMultiPolygon all;
    std::map<SegmentKey, int> segments;
    int64_t vertices = 0;
    for (Feature f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
        const OGRPolygon* polygon = f->GetGeometryRef()->toPolygon();
        sum += polygon->get_Area();
        all.addGeometry(polygon);
        const OGRLinearRing* ring = polygon->getExteriorRing();
        vertices += ring->getNumPoints() - 1;
        for (int k = 0; k + 1 < ring->getNumPoints(); ++k) {
            SegmentKey forward{ring->getX(k), ring->getY(k), ring->getX(k + 1), ring->getY(k + 1)};
            SegmentKey backward{ring->getX(k + 1), ring->getY(k + 1), ring->getX(k), ring->getY(k)};
            ++segments[std::min(forward, backward)];
        }
    }
    EXPECT_GT(vertices, 4 * n * n * 2); // split well beyond the corners
    std::unique_ptr<OGRGeometry> united(all.UnionCascaded());
    ASSERT_TRUE(united);
    EXPECT_NEAR(sum / united->toPolygon()->get_Area(), 1.0, 1e-9);
    double outline = 0;
    for (const auto& [key, count] : segments) {
        ASSERT_LE(count, 2);
        if (count == 1) {
            outline += std::hypot(std::get<2>(key) - std::get<0>(key), std::get<3>(key) - std::get<1>(key));
        }
    }
    EXPECT_NEAR(outline / united->toPolygon()->getExteriorRing()->get_Length(), 1.0, 1e-9);
}

struct FormatCase {
    const char* driver;
    const char* file;
    const char* layerName; // as read back
    bool keepsFids;
};

TEST(WarpVector, FieldsFidsZAndLayerNamesSurviveEachFormat)
{
    const FormatCase cases[] = {{"GPKG", "roads.gpkg", "roads", true},
                                {"ESRI Shapefile", "roads.shp", "roads", false},
                                {"GeoJSON", "roads.geojson", "roads", true}};
    TempFolder folder;
    const std::string model = WriteModel(folder, OutsideKind::None);
    const std::vector<std::tuple<int64_t, int, double, std::string, std::string>> rows{
        {5, 11, 2.5, "north road", "LINESTRING Z (10 10 100,90 80 200)"},
        {17, -3, 1e10, "", "LINESTRING Z (20 70 5,30 75 6,40 72 7)"},
        {42, 7, -0.125, "ääkköset", "LINESTRING Z (55 55 -1,56 56 -2)"}};
    {
        Dataset in = Create("GPKG", folder / "in.gpkg");
        OGRLayer* layer = in->CreateLayer("roads", nullptr, wkbLineString25D, nullptr);
        OGRFieldDefn count("count", OFTInteger), length("length", OFTReal), name("name", OFTString);
        OGRFieldDefn when("built", OFTDate);
        layer->CreateField(&count);
        layer->CreateField(&length);
        layer->CreateField(&name);
        layer->CreateField(&when);
        for (const auto& [fid, c, l, text, wkt] : rows) {
            Feature f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
            f->SetFID(fid);
            f->SetField("count", c);
            f->SetField("length", l);
            f->SetField("name", text.c_str());
            f->SetField("built", 1999, 12, static_cast<int>(fid % 28) + 1);
            OGRGeometry* g = nullptr;
            OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &g);
            f->SetGeometryDirectly(g);
            ASSERT_EQ(layer->CreateFeature(f.get()), OGRERR_NONE);
        }
    }
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.driver);
        const std::string out = folder / c.file;
        auto run = RunTool({"warp-vector", "-m", model, folder / "in.gpkg", out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("(") + c.driver + ")"), std::string::npos) << run.out;
        Dataset back = Open(out);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetLayerCount(), 1);
        OGRLayer* layer = back->GetLayer(0);
        EXPECT_STREQ(layer->GetName(), c.layerName);
        EXPECT_EQ(wkbFlatten(layer->GetGeomType()), wkbLineString);
        OGRFeatureDefn* definition = layer->GetLayerDefn();
        ASSERT_EQ(definition->GetFieldCount(), 4);
        EXPECT_EQ(definition->GetFieldDefn(0)->GetType(), OFTInteger);
        EXPECT_EQ(definition->GetFieldDefn(1)->GetType(), OFTReal);
        EXPECT_EQ(definition->GetFieldDefn(2)->GetType(), OFTString);
        EXPECT_EQ(definition->GetFieldDefn(3)->GetType(), OFTDate);
        size_t k = 0;
        for (Feature f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature()), ++k) {
            ASSERT_LT(k, rows.size());
            const auto& [fid, count, length, text, wkt] = rows[k];
            if (c.keepsFids) {
                EXPECT_EQ(f->GetFID(), fid);
            }
            EXPECT_EQ(f->GetFieldAsInteger(0), count);
            EXPECT_EQ(f->GetFieldAsDouble(1), length);
            EXPECT_EQ(f->GetFieldAsString(2), text);
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, zone = 0;
            float second = 0;
            f->GetFieldAsDateTime(3, &year, &month, &day, &hour, &minute, &second, &zone);
            EXPECT_EQ(day, static_cast<int>(fid % 28) + 1);
            const OGRLineString* line = f->GetGeometryRef()->toLineString();
            ASSERT_TRUE(line->Is3D());
            OGRGeometry* g = nullptr;
            OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &g);
            std::unique_ptr<OGRGeometry> original(g);
            const OGRLineString* input = original->toLineString();
            EXPECT_EQ(line->getZ(0), input->getZ(0));
            EXPECT_EQ(line->getZ(line->getNumPoints() - 1), input->getZ(input->getNumPoints() - 1));
            EXPECT_GE(line->getNumPoints(), input->getNumPoints());
        }
        EXPECT_EQ(k, rows.size());
    }
}

TEST(WarpVector, FeatureOutsideAModelWithoutValue)
{
    TempFolder folder;
    const std::string model = WriteModel(folder, OutsideKind::None);
    {
        Dataset in = Create("GPKG", folder / "in.gpkg");
        WriteLayer(*in, "sites", wkbPoint, {"POINT (10 10)", "POINT (500 500)", "POINT (20 20)"});
    }
    tooltest::WriteText(folder / "out.gpkg", "kept");
    auto failed = RunTool({"warp-vector", "-m", model, folder / "in.gpkg", folder / "out.gpkg", "-overwrite"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "pwxform: layer sites, feature 2: a point has no image (outside the model; -skipfailures "
                          "drops such features)\n");
    EXPECT_EQ(ReadText(folder / "out.gpkg"), "kept");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"bent.pwm", "in.gpkg", "out.gpkg"}));

    auto skipped =
        RunTool({"warp-vector", "-m", model, folder / "in.gpkg", folder / "out.gpkg", "-overwrite", "-skipfailures"});
    ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
    EXPECT_EQ(skipped.out,
              "layer sites: 2 features, 1 skipped without an image\nwritten to " + folder / "out.gpkg" + " (GPKG)\n");
    Dataset out = Open(folder / "out.gpkg");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetLayer(0)->GetFeatureCount(), 2);
}

TEST(WarpVector, CrsWrittenAndAMismatchRefused)
{
    TempFolder folder;
    const std::string model = WriteModel(folder, OutsideKind::None, {"EPSG:2393", "EPSG:3067"});
    {
        Dataset in = Create("GPKG", folder / "in.gpkg");
        WriteLayer(*in, "kkj", wkbPoint, {"POINT (10 10)"}, Srs(2393).get());
        WriteLayer(*in, "wgs", wkbPoint, {"POINT (10 10)"}, Srs(4326).get());
        WriteLayer(*in, "bare", wkbPoint, {"POINT (10 10)"});
    }
    auto epsgOf = [](const std::string& path, const std::string& layer) {
        Dataset d = Open(path);
        const OGRSpatialReference* srs = d ? d->GetLayerByName(layer.c_str())->GetSpatialRef() : nullptr;
        const char* code = srs != nullptr ? srs->GetAuthorityCode(nullptr) : nullptr;
        return std::string(code != nullptr ? code : "none");
    };
    auto ok = RunTool({"warp-vector", "-m", model, folder / "in.gpkg", folder / "out.gpkg", "kkj", "bare"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(epsgOf(folder / "out.gpkg", "kkj"), "3067");
    EXPECT_EQ(epsgOf(folder / "out.gpkg", "bare"), "3067");
    // Back through the inverse: the output side is the input now, and the input CRS the output's.
    auto back = RunTool({"warp-vector", "-m", model, "--inverse", folder / "out.gpkg", folder / "back.gpkg", "kkj"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(epsgOf(folder / "back.gpkg", "kkj"), "2393");
    {
        Dataset returned = Open(folder / "back.gpkg");
        ASSERT_TRUE(returned);
        Feature f(returned->GetLayer(0)->GetNextFeature());
        const OGRPoint* p = f->GetGeometryRef()->toPoint();
        EXPECT_NEAR(p->getX(), 10, 1e-9);
        EXPECT_NEAR(p->getY(), 10, 1e-9);
    }
    auto wrongWay =
        RunTool({"warp-vector", "-m", model, "--inverse", folder / "in.gpkg", folder / "wrong.gpkg", "kkj"});
    EXPECT_EQ(wrongWay.exitCode, 1);
    EXPECT_NE(wrongWay.err.find("the model's input in ETRS89 / TM35FIN(E,N) (EPSG:3067)"), std::string::npos)
        << wrongWay.err;

    auto chosen =
        RunTool({"warp-vector", "-m", model, folder / "in.gpkg", folder / "chosen.gpkg", "kkj", "--crs", "EPSG:3857"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_EQ(epsgOf(folder / "chosen.gpkg", "kkj"), "3857");

    auto refused = RunTool({"warp-vector", "-m", model, folder / "in.gpkg", folder / "refused.gpkg"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "pwxform: layer wgs is in WGS 84 (EPSG:4326), the model's input in KKJ / Finland Uniform "
                           "Coordinate System (EPSG:2393): reproject the layer first\n");
    EXPECT_FALSE(tooltest::Exists(folder / "refused.gpkg"));

    // A model whose input is an image plane takes a layer in any CRS, with a note.
    const std::string plane = WriteModel(folder, OutsideKind::None, {"", "EPSG:3067"});
    auto noted = RunTool({"warp-vector", "-m", plane, folder / "in.gpkg", folder / "plane.gpkg", "wgs"});
    ASSERT_EQ(noted.exitCode, 0) << noted.err;
    EXPECT_EQ(noted.err, "pwxform: note: layer wgs is in WGS 84 (EPSG:4326); the model's input is an image plane "
                         "without a CRS, so its coordinates are taken as they are\n");
    EXPECT_EQ(epsgOf(folder / "plane.gpkg", "wgs"), "3067");
}

TEST(WarpVector, OgrStyleOptions)
{
    TempFolder folder;
    const std::string model = WriteModel(folder, OutsideKind::None);
    {
        Dataset in = Create("GPKG", folder / "in.gpkg");
        WriteLayer(*in, "a", wkbPoint, {"POINT (10 10)", "POINT (20 20)", "POINT (30 30)"});
        WriteLayer(*in, "b", wkbPoint, {"POINT (40 40)"});
    }
    auto run = RunTool({"warp-vector", "-m", model, folder / "in.gpkg", folder / "out.json", "-f", "GeoJSON", "a",
                        "-nln", "renamed", "-where", "id >= 1", "-lco", "RFC7946=NO", "-select", "id"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "layer renamed: 2 features\nwritten to " + folder / "out.json" + " (GeoJSON)\n");
    Dataset out = Open(folder / "out.json");
    ASSERT_TRUE(out);
    EXPECT_STREQ(out->GetLayer(0)->GetName(), "renamed");

    const struct {
        std::vector<std::string> args;
        std::string err;
    } refusals[] = {
        {{folder / "in.gpkg", folder / "out.json"},
         "pwxform: " + folder / "out.json" + ": exists (-overwrite replaces it)\n"},
        {{folder / "in.gpkg", folder / "x.gpkg", "-nln", "one"},
         "pwxform: -nln one: names one layer, and 2 are written\n"},
        {{folder / "in.gpkg", folder / "x.gpkg", "nosuch"},
         "pwxform: " + folder / "in.gpkg" + ": no layer named nosuch\n"},
        {{folder / "in.gpkg", folder / "x.unknownext"},
         "pwxform: " + folder / "x.unknownext" + ": no OGR driver writes .unknownext (give -f)\n"},
        {{folder / "in.gpkg", folder / "x.gpkg", "-select", "nosuch"},
         "pwxform: -select nosuch: layer a has no such field\n"},
        {{folder / "in.gpkg", folder / "x.gpkg", "-f", "NoSuchDriver"},
         "pwxform: -f NoSuchDriver: not an OGR driver that writes vector data\n"},
    };
    for (const auto& r : refusals) {
        std::vector<std::string> args{"warp-vector", "-m", model};
        args.insert(args.end(), r.args.begin(), r.args.end());
        auto refused = RunTool(args);
        EXPECT_EQ(refused.exitCode, 1) << r.err;
        EXPECT_EQ(refused.err, r.err);
        EXPECT_FALSE(tooltest::Exists(folder / "x.gpkg"));
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"bent.pwm", "in.gpkg", "out.json"}));
    auto help = RunTool({"warp-vector", "-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: pwxform warp-vector [OPTIONS] IN OUT [LAYERS...]"), std::string::npos) << help.out;
}

// A folded triangle turns a polygon across it inside out: counted, never silent; a curve
// polygon layer goes out as polygons made of lines, with a note.
TEST(WarpVector, MadeInvalidAndCurvesAreCounted)
{
    TempFolder folder;
    tooltest::WriteText(folder / "fold.txt", "0 0 0 0\n10 0 10 0\n10 10 10 10\n0 10 0 10\n5 5 15 5\n");
    ASSERT_EQ(RunTool({"fit", folder / "fold.txt", "-o", folder / "fold.pwm"}).exitCode, 0);
    {
        Dataset in = Create("GPKG", folder / "in.gpkg");
        WriteLayer(*in, "parcels", wkbCurvePolygon,
                   {"POLYGON ((3 4,9 4,9 6,3 6,3 4))", "POLYGON ((0.5 0.5,1 0.5,1 1,0.5 1,0.5 0.5))",
                    "CURVEPOLYGON (CIRCULARSTRING (1 5,5 9,9 5,5 1,1 5))"});
    }
    auto run = RunTool({"warp-vector", "-m", folder / "fold.pwm", folder / "in.gpkg", folder / "out.gpkg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "layer parcels: 3 features, 1 made invalid by the mapping (a folded or flat piece), 1 with "
                       "curves made into lines\nwritten to " +
                           folder / "out.gpkg" + " (GPKG)\n");
    EXPECT_EQ(run.err, "pwxform: note: layer parcels: curves are made into lines, and the layer is of Polygon\n");
    Dataset out = Open(folder / "out.gpkg");
    ASSERT_TRUE(out);
    OGRLayer* layer = out->GetLayer(0);
    EXPECT_EQ(layer->GetGeomType(), wkbPolygon);
    Feature first(layer->GetNextFeature());
    EXPECT_FALSE(first->GetGeometryRef()->IsValid());
    Feature second(layer->GetNextFeature());
    EXPECT_TRUE(second->GetGeometryRef()->IsValid());
    Feature third(layer->GetNextFeature());
    EXPECT_EQ(wkbFlatten(third->GetGeometryRef()->getGeometryType()), wkbPolygon);
    EXPECT_GT(third->GetGeometryRef()->toPolygon()->getExteriorRing()->getNumPoints(), 20);
}

// A symbolic link as OUT stays, and the file it leads to is replaced, with its side files beside it.
TEST(WarpVector, LinkedOutputReplacesItsTarget)
{
    TempFolder folder;
    const std::string model = WriteModel(folder, OutsideKind::None);
    {
        Dataset in = Create("GPKG", folder / "in.gpkg");
        WriteLayer(*in, "sites", wkbPoint, {"POINT (10 10)"});
    }
    ASSERT_EQ(tooltest::RunApp("mkdir '" + folder / "real" + "' && ln -s real/sites.shp '" + folder / "link.shp" + "'"),
              0);
    tooltest::WriteText(folder / "real/sites.shp", "old");
    auto run = RunTool({"warp-vector", "-m", model, folder / "in.gpkg", folder / "link.shp", "-overwrite"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string target;
    ASSERT_EQ(tooltest::RunApp("readlink '" + folder / "link.shp" + "'", &target), 0);
    EXPECT_EQ(target, "real/sites.shp\n");
    EXPECT_TRUE(tooltest::Exists(folder / "real/sites.dbf"));
    EXPECT_TRUE(tooltest::Exists(folder / "real/sites.shx"));
    Dataset out = Open(folder / "real/sites.shp");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetLayer(0)->GetFeatureCount(), 1);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"bent.pwm", "in.gpkg", "link.shp", "real"}));
}

// Z and M of the new vertices: both interpolated at the same place along the input segment.
TEST(WarpVector, ZAndMAreInterpolatedAtNewVertices)
{
    TempFolder folder;
    const std::string model = WriteModel(folder, OutsideKind::None);
    {
        Dataset in = Create("GPKG", folder / "in.gpkg");
        WriteLayer(*in, "track", wkbLineStringZM, {"LINESTRING ZM (2 3 0 100,97 88 10 200)"});
    }
    auto run = RunTool({"warp-vector", "-m", model, folder / "in.gpkg", folder / "out.gpkg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Dataset out = Open(folder / "out.gpkg");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetLayer(0)->GetGeomType(), wkbLineStringZM);
    Feature f(out->GetLayer(0)->GetNextFeature());
    const OGRLineString* line = f->GetGeometryRef()->toLineString();
    ASSERT_GT(line->getNumPoints(), 20);
    ASSERT_TRUE(line->Is3D() && line->IsMeasured());
    EXPECT_EQ(line->getZ(0), 0);
    EXPECT_EQ(line->getM(line->getNumPoints() - 1), 200);
    for (int i = 1; i < line->getNumPoints(); ++i) {
        EXPECT_GT(line->getZ(i), line->getZ(i - 1));
        EXPECT_NEAR(line->getM(i), 100 + 10 * line->getZ(i), 1e-9);
    }
}

} // namespace
