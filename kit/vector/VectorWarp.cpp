/*
 * Copies the layers of a vector dataset into a new one with each geometry warped by the model, and
 * does the same for a single geometry in WKB. WarpVector runs a Warper once: it opens the input,
 * checks layers and CRSs, and only then creates the output and fills it layer by layer. The output
 * has to be closed before its files are put in place, since drivers may still write on closing.
 * Failures are thrown as Error, and unwinding closes the datasets and drops the temporary folder;
 * notes and counts gather in one summary.
 */
#include "piecewise/kit/VectorWarp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_api.h>
#include <ogrsf_frmts.h>

#include <sys/stat.h>

#include "host/QuietGdalErrors.h"
#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"
#include "vector/GeometryWarp.h"
#include "vector/VectorOutputFolder.h"

namespace piecewise::kit {

namespace {

// Features per transaction, for drivers that have them (GeoPackage): few commits, bounded memory.
constexpr int64_t kFeaturesPerTransaction = 20000;

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using DatasetPointer = std::unique_ptr<GDALDataset, DatasetCloser>;

// A feature goes back through GDAL's own function, so that it is freed by the library that
// allocated it.
struct FeatureDeleter {
    void operator()(OGRFeature* feature) const { OGRFeature::DestroyFeature(feature); }
};
using FeaturePointer = std::unique_ptr<OGRFeature, FeatureDeleter>;

// Owns copies of the strings, so the pointer from get() is valid only while this object lives. An
// empty list gives null, which GDAL takes as no options.
class StringList {
public:
    explicit StringList(const std::vector<std::string>& items)
    {
        for (const std::string& item : items) {
            list.AddString(item.c_str());
        }
    }
    char** get() { return list.List(); }

private:
    CPLStringList list;
};

std::string Lower(std::string text)
{
    // Taken as unsigned char because tolower is undefined for negative values, which plain char
    // can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Both capabilities are needed: Run builds the output with Create, which a driver that can only
// copy a whole dataset does not offer.
bool CreatesVectors(GDALDriver* driver)
{
    return driver->GetMetadataItem(GDAL_DCAP_VECTOR) != nullptr &&
           (driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr);
}

// The driver named, or the one whose extensions hold OUT's, as ogr2ogr picks it.
GDALDriver* OutputDriver(const VectorWarpRequest& request)
{
    GDALDriverManager* drivers = GetGDALDriverManager();
    if (!request.format.empty()) {
        GDALDriver* driver = drivers->GetDriverByName(request.format.c_str());
        if (driver == nullptr || !CreatesVectors(driver)) {
            throw Error("-f " + request.format + ": not an OGR driver that writes vector data");
        }
        return driver;
    }
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    const std::string base = request.output.substr(request.output.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == base.size()) {
        throw Error(request.output + ": no extension to choose the format by (give -f)");
    }
    const std::string extension = Lower(base.substr(dot + 1));
    std::vector<GDALDriver*> found;
    for (int i = 0; i < drivers->GetDriverCount(); ++i) {
        GDALDriver* driver = drivers->GetDriver(i);
        const char* extensions = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
        if (!CreatesVectors(driver) || extensions == nullptr) {
            continue;
        }
        // The list is cut into words and compared whole, so "json" does not match "geojson". The
        // CPLStringList takes over the tokens and frees them.
        const CPLStringList words(CSLTokenizeString(extensions));
        for (int k = 0; k < words.size(); ++k) {
            if (Lower(words[k]) == extension) {
                found.push_back(driver);
                // One match is enough; going on could list the same driver twice and make the
                // choice look ambiguous.
                break;
            }
        }
    }
    if (found.empty()) {
        throw Error(request.output + ": no OGR driver writes ." + extension + " (give -f)");
    }
    if (found.size() > 1) {
        // A raster-and-vector driver (GPKG) comes before one that only shares the extension.
        std::string names;
        for (GDALDriver* driver : found) {
            names += (names.empty() ? "" : ", ") + std::string(driver->GetDescription());
        }
        // Takes the first driver, in GDAL's order of registration, that is on this list. When none
        // of the matches is, the user has to choose.
        for (GDALDriver* driver : found) {
            const std::string name = driver->GetDescription();
            if (name == "GPKG" || name == "ESRI Shapefile" || name == "GeoJSON" || name == "FlatGeobuf" ||
                name == "GML" || name == "KML" || name == "CSV" || name == "DXF" || name == "SQLite") {
                return driver;
            }
        }
        throw Error(request.output + ": several drivers write ." + extension + " (" + names + "); give -f");
    }
    return found.front();
}

// The layer's CRS as WKT, or an empty string when it has none; CheckLayerCrs treats the empty
// string as nothing to compare.
std::string LayerWkt(OGRLayer* layer)
{
    const OGRSpatialReference* srs = layer->GetSpatialRef();
    // GeoPackage stands for "none" by two CRSs of its own, without an authority.
    const char* name = srs != nullptr ? srs->GetName() : nullptr;
    if (srs == nullptr ||
        (srs->GetAuthorityName(nullptr) == nullptr && name != nullptr &&
         (std::string(name) == "Undefined geographic SRS" || std::string(name) == "Undefined Cartesian SRS"))) {
        return {};
    }
    char* wkt = nullptr;
    const char* options[] = {"FORMAT=WKT2_2019", nullptr};
    // GDAL allocates the text even for a failed export, so it is copied and freed in either case.
    srs->exportToWkt(&wkt, options);
    std::string text = wkt != nullptr ? wkt : "";
    CPLFree(wkt);
    return text;
}

// Polygons and their collections: what a folded or flat piece can make invalid.
bool IsPolygonal(OGRwkbGeometryType type)
{
    // Flattening drops Z and M, so a polygon with heights is tested like a plain one. Polygon
    // counts as a kind of CurvePolygon and MultiPolygon as a kind of MultiSurface.
    const OGRwkbGeometryType flat = wkbFlatten(type);
    return OGR_GT_IsSubClassOf(flat, wkbCurvePolygon) != 0 || OGR_GT_IsSubClassOf(flat, wkbMultiSurface) != 0;
}

bool HasLayerCreationOption(GDALDriver* driver, const char* name)
{
    const char* list = driver->GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST);
    // Searches the driver's XML option list with the quotes included, so that FID is not found
    // inside a longer option name.
    return list != nullptr && std::string(list).find(std::string("name='") + name + "'") != std::string::npos;
}

bool NamesOption(const std::vector<std::string>& options, const std::string& name)
{
    return std::any_of(options.begin(), options.end(), [&](const std::string& option) {
        // Compares only what stands before the "=", without regard to case: "fid=id" names FID. An
        // option without "=" is compared whole.
        return Lower(option.substr(0, option.find('='))) == Lower(name);
    });
}

// Made for a single run: the summary keeps growing, and the model and request are held by
// reference, so both must outlive it.
class Warper {
public:
    Warper(const Model& m, const VectorWarpRequest& r)
        : model(m)
        , request(r)
        , splitter(m, r.split)
    {}

    VectorWarpSummary Run()
    {
        // The order of these locals matters. They are destroyed in reverse, so on an exception the
        // output is closed before its folder is removed, and the session ends last.
        GdalSession session;
        DatasetPointer input(static_cast<GDALDataset*>(
            GDALOpenEx(request.input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                       nullptr, nullptr)));
        if (!input) {
            struct stat info {};
            // Tells a missing file from one that OGR cannot read. Paths under /vsi are GDAL's
            // virtual files, about which stat knows nothing.
            if (request.input.rfind("/vsi", 0) != 0 && stat(request.input.c_str(), &info) != 0) {
                throw Error(request.input + ": cannot open (" + std::strerror(errno) + ")");
            }
            throw Error(request.input + ": cannot open as vector data OGR reads");
        }
        std::vector<OGRLayer*> layers = ChosenLayers(*input);
        if (!request.newLayerName.empty() && layers.size() != 1) {
            throw Error("-nln " + request.newLayerName + ": names one layer, and " + std::to_string(layers.size()) +
                        " are written");
        }
        const ModelCrs named = request.modelCrs ? *request.modelCrs : model.Crs();
        // An inverse warp starts from the model's output side, so the layers are compared with
        // that CRS and the result gets the other one.
        const ModelCrs sides = request.split.inverse ? named.Swapped() : named;
        // All layers are checked before the output is created, so a mismatch in the last one does
        // not cost the work on the first.
        for (OGRLayer* layer : layers) {
            CheckLayerCrs(layer, sides.input);
        }
        GDALDriver* driver = OutputDriver(request);
        summary.driver = driver->GetDescription();
        std::unique_ptr<OGRSpatialReference> outputCrs = OutputCrs(sides.output);
        VectorOutputFolder files(request.output, request.overwrite);
        StringList datasetOptions(request.datasetOptions);
        // No width, height or bands and an unknown data type is how GDAL is asked for a dataset
        // that holds only vectors.
        DatasetPointer output(driver->Create(files.DriverPath().c_str(), 0, 0, 0, GDT_Unknown, datasetOptions.get()));
        if (!output) {
            throw Error(request.output + ": " + session.FirstError("the driver cannot create it"));
        }
        for (OGRLayer* layer : layers) {
            WarpLayer(*output, *layer, driver, outputCrs.get(), session);
        }
        // Clears what earlier calls left behind, so that a failure seen below comes from flushing
        // or closing.
        CPLErrorReset();
        output->FlushCache();
        if (CPLGetLastErrorType() == CE_Failure) {
            throw Error(request.output + ": " + session.FirstError("cannot write"));
        }
        // Closing can write headers, indexes or whole files, so the error state is read again
        // after it and before any file is moved.
        output.reset();
        if (CPLGetLastErrorType() == CE_Failure) {
            throw Error(request.output + ": " + session.FirstError("cannot write"));
        }
        summary.files = files.Place();
        return summary;
    }

private:
    // The layers belong to the dataset, so the pointers are good only while it is open. Named
    // layers come back in the order of the request.
    std::vector<OGRLayer*> ChosenLayers(GDALDataset& input)
    {
        std::vector<OGRLayer*> layers;
        if (request.layers.empty()) {
            for (int i = 0; i < input.GetLayerCount(); ++i) {
                layers.push_back(input.GetLayer(i));
            }
            if (layers.empty()) {
                throw Error(request.input + ": holds no vector layer");
            }
            return layers;
        }
        for (const std::string& name : request.layers) {
            OGRLayer* layer = input.GetLayerByName(name.c_str());
            if (layer == nullptr) {
                throw Error(request.input + ": no layer named " + name);
            }
            layers.push_back(layer);
        }
        return layers;
    }

    // A layer without a CRS passes without a word, a model without one leaves a note, and when
    // both have one they must agree. Coordinates are never reprojected here.
    void CheckLayerCrs(OGRLayer* layer, const std::string& modelInput)
    {
        const std::string wkt = LayerWkt(layer);
        const std::string name = layer->GetName();
        if (wkt.empty()) {
            return;
        }
        if (modelInput.empty()) {
            summary.notes.push_back("layer " + name + " is in " + CrsTitle(wkt) +
                                    "; the model's input is an image plane without a CRS, so its coordinates "
                                    "are taken as they are");
            return;
        }
        if (!SameCrs(modelInput, wkt)) {
            throw Error("layer " + name + " is in " + CrsTitle(wkt) + ", the model's input in " + CrsTitle(modelInput) +
                        ": reproject the layer first");
        }
    }

    // The CRS from the command line wins over the model's. Null means neither gave one, and the
    // layers are then created without a CRS.
    std::unique_ptr<OGRSpatialReference> OutputCrs(const std::string& modelOutput)
    {
        std::string wkt;
        if (!request.crs.empty()) {
            wkt = CrsWkt(request.crs, "--crs", CrsOrigin::CommandLine);
        } else if (!modelOutput.empty()) {
            wkt = CrsWkt(modelOutput, "the model's output CRS", CrsOrigin::FileContents);
        } else {
            return nullptr;
        }
        auto srs = std::make_unique<OGRSpatialReference>();
        // Keeps x as longitude or easting whatever axis order the CRS defines; by GDAL's default
        // EPSG:4326 would put latitude first.
        srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (srs->importFromWkt(wkt.c_str()) != OGRERR_NONE) {
            throw Error("the output CRS: not a CRS GDAL knows");
        }
        return srs;
    }

    // Sets up the target layer and its fields first and then copies the features, since each new
    // feature is built from the target's finished definition.
    void WarpLayer(GDALDataset& output, OGRLayer& layer, GDALDriver* driver, const OGRSpatialReference* crs,
                   GdalSession& session)
    {
        const std::string inputName = layer.GetName();
        const std::string name = request.newLayerName.empty() ? inputName : request.newLayerName;
        // The filter is set on the input layer itself, so the reading loop below meets only
        // matching features.
        if (!request.where.empty() && layer.SetAttributeFilter(request.where.c_str()) != OGRERR_NONE) {
            throw Error("-where " + request.where + ": " + session.FirstError("not a filter OGR takes"));
        }
        OGRFeatureDefn* definition = layer.GetLayerDefn();
        // The fields kept, by index in the input.
        std::vector<int> kept;
        if (request.selectFields.empty()) {
            for (int i = 0; i < definition->GetFieldCount(); ++i) {
                kept.push_back(i);
            }
        } else {
            for (const std::string& field : request.selectFields) {
                const int index = definition->GetFieldIndex(field.c_str());
                if (index < 0) {
                    throw Error("-select " + field + ": layer " + inputName + " has no such field");
                }
                // Kept in the order of the request, which becomes the order of the fields in the
                // output.
                kept.push_back(index);
            }
        }
        OGRwkbGeometryType type = layer.GetGeomType();
        if (OGR_GT_IsNonLinear(type)) {
            // The declared type has to follow the geometries, which come out of WarpGeometry
            // without curves: CurvePolygon becomes Polygon and CompoundCurve becomes LineString.
            type = OGR_GT_GetLinear(type);
            summary.notes.push_back("layer " + name + ": curves are made into lines, and the layer is of " +
                                    OGRGeometryTypeToName(type));
        }
        std::vector<std::string> layerOptions = request.layerOptions;
        const char* fidColumn = layer.GetFIDColumn();
        // Carries the input's FID column name over, but only to a driver that lists the option,
        // and not when the user has set it already.
        if (fidColumn != nullptr && *fidColumn != '\0' && HasLayerCreationOption(driver, "FID") &&
            !NamesOption(layerOptions, "FID")) {
            layerOptions.push_back(std::string("FID=") + fidColumn);
        }
        const char* geometryColumn = layer.GetGeometryColumn();
        if (geometryColumn != nullptr && *geometryColumn != '\0' && HasLayerCreationOption(driver, "GEOMETRY_NAME") &&
            !NamesOption(layerOptions, "GEOMETRY_NAME")) {
            layerOptions.push_back(std::string("GEOMETRY_NAME=") + geometryColumn);
        }
        StringList options(layerOptions);
        OGRLayer* target = output.CreateLayer(name.c_str(), const_cast<OGRSpatialReference*>(crs), type, options.get());
        if (target == nullptr) {
            throw Error("layer " + name + ": " + session.FirstError("the driver cannot create it"));
        }
        // For each input field its index in the output, or -1 for one left out. With fields A, B,
        // C and a selection of C, A, C is created first and the map is {1, -1, 0}.
        std::vector<int> fieldMap(static_cast<size_t>(definition->GetFieldCount()), -1);
        for (int index : kept) {
            if (target->CreateField(definition->GetFieldDefn(index), TRUE) != OGRERR_NONE) {
                throw Error("layer " + name + ", field " + definition->GetFieldDefn(index)->GetNameRef() + ": " +
                            session.FirstError("the driver cannot create it"));
            }
            fieldMap[static_cast<size_t>(index)] = target->GetLayerDefn()->GetFieldCount() - 1;
        }
        VectorLayerSummary counts;
        counts.name = name;
        const bool transactions = output.TestCapability(ODsCTransactions) != 0;
        // OGR's validity test is done by GEOS; in a GDAL built without it, no geometry is counted
        // as made invalid.
        const bool checkValidity = OGRGeometryFactory::haveGEOS() != 0;
        bool keepFid = true;
        int64_t inTransaction = 0;
        if (transactions) {
            output.StartTransaction();
        }
        layer.ResetReading();
        for (FeaturePointer feature(layer.GetNextFeature()); feature; feature.reset(layer.GetNextFeature())) {
            FeaturePointer out(OGRFeature::CreateFeature(target->GetLayerDefn()));
            // Fills the fields by the map; a geometry it brings along is still the unwarped one
            // and is replaced below.
            if (out->SetFrom(feature.get(), fieldMap.data(), TRUE) != OGRERR_NONE) {
                throw Error("layer " + inputName + ", feature " + std::to_string(feature->GetFID()) + ": " +
                            session.FirstError("its fields do not fit the output"));
            }
            // A feature without a geometry is written with its fields alone.
            if (const OGRGeometry* geometry = feature->GetGeometryRef()) {
                GeometryWarpResult warped = WarpGeometry(splitter, *geometry);
                if (!warped.geometry) {
                    if (!request.skipFailures) {
                        throw Error("layer " + inputName + ", feature " + std::to_string(feature->GetFID()) +
                                    ": a point has no image (outside the model; -skipfailures drops such features)");
                    }
                    ++counts.skipped;
                    continue;
                }
                counts.linearised += warped.linearised ? 1 : 0;
                if (checkValidity && IsPolygonal(geometry->getGeometryType())) {
                    QuietGdalErrors quiet;
                    // The result is tested first, so the input's own test is paid for only when
                    // the result fails. A polygon that was invalid to begin with is not counted.
                    if (!warped.geometry->IsValid() && geometry->IsValid()) {
                        ++counts.madeInvalid;
                    }
                }
                // The feature takes over the geometry and frees it, which is why the pointer is
                // released.
                out->SetGeometryDirectly(warped.geometry.release());
            }
            if (keepFid) {
                out->SetFID(feature->GetFID());
            }
            OGRErr created = target->CreateFeature(out.get());
            // Tried only while nothing has been written to this layer. Once a feature with its own
            // FID has been taken, a refusal is a real error and is not retried.
            if (created != OGRERR_NONE && keepFid && counts.features == 0) {
                // A driver that numbers its features itself: the FIDs are its own from here on.
                keepFid = false;
                CPLErrorReset();
                // The null FID asks the driver to assign one.
                out->SetFID(OGRNullFID);
                created = target->CreateFeature(out.get());
                summary.notes.push_back("layer " + name + ": the " + summary.driver +
                                        " driver numbers its features itself, so the FIDs are not kept");
            }
            if (created != OGRERR_NONE) {
                throw Error("layer " + name + ", feature " + std::to_string(feature->GetFID()) + ": " +
                            session.FirstError("the driver cannot write it"));
            }
            ++counts.features;
            // With 45000 features there are commits after 20000 and 40000, and the one after the
            // loop writes the last 5000.
            if (transactions && ++inTransaction == kFeaturesPerTransaction) {
                if (output.CommitTransaction() != OGRERR_NONE) {
                    throw Error(request.output + ": " + session.FirstError("cannot write"));
                }
                output.StartTransaction();
                inTransaction = 0;
            }
        }
        if (transactions && output.CommitTransaction() != OGRERR_NONE) {
            throw Error(request.output + ": " + session.FirstError("cannot write"));
        }
        summary.layers.push_back(counts);
    }

    const Model& model;
    const VectorWarpRequest& request;
    // Built with the Warper, so a tolerance it refuses is reported before any file is opened. One
    // splitter, with its edge index, serves all the layers.
    SegmentSplitter splitter;
    VectorWarpSummary summary;
};

} // namespace

VectorWarpSummary WarpVector(const Model& model, const VectorWarpRequest& request)
{
    return Warper(model, request).Run();
}

// Returns false, with out left as it was, when some point has no image; throws when the bytes are
// not a geometry.
bool WarpWkb(const SegmentSplitter& splitter, const std::vector<unsigned char>& wkb, std::vector<unsigned char>& out)
{
    OGRGeometry* parsed = nullptr;
    {
        // The inner block limits the silence to parsing, so errors GDAL reports during the warp
        // are still heard.
        QuietGdalErrors quiet;
        if (OGRGeometryFactory::createFromWkb(wkb.data(), nullptr, &parsed, wkb.size()) != OGRERR_NONE ||
            parsed == nullptr) {
            throw Error("not a geometry in WKB that OGR reads");
        }
    }
    std::unique_ptr<OGRGeometry> geometry(parsed);
    GeometryWarpResult warped = WarpGeometry(splitter, *geometry);
    if (!warped.geometry) {
        return false;
    }
    out.resize(static_cast<size_t>(warped.geometry->WkbSize()));
    // Written little-endian and in the ISO variant, which marks Z and M in the type number: a
    // point with Z is 1001. The buffer must already have the size from WkbSize.
    warped.geometry->exportToWkb(wkbNDR, out.data(), wkbVariantIso);
    return true;
}

} // namespace piecewise::kit
