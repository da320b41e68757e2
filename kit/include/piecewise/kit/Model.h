// A model a host holds: it owns one PiecewiseXForm, loads and stores model files, maps points
// both ways, inverts, compares, and lists its pieces. Failures throw Error. Map and MapInverse
// may run on many threads at once on one model that nothing changes meanwhile (ModelMapper is
// made for that); everything else is one thread at a time per Model, as with the class. Copies
// are independent, and a model moved from may only be assigned to or destroyed.
#ifndef PIECEWISE_KIT_MODEL_H
#define PIECEWISE_KIT_MODEL_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "piecewise/kit/Api.h"
#include "piecewise/kit/Piece.h"

class PiecewiseXForm;

namespace piecewise::kit {

enum class Comparison { Same, Inverse, Different };

// The CRS on each side of a model as its source named it: anything GDAL's SetFromUserInput
// takes (EPSG:3067, WKT, a PROJ string). Empty where none is known, as for a pixel plane.
struct ModelCrs {
    std::string input;
    std::string output;
    bool operator==(const ModelCrs&) const = default;
    // The CRSs of the inverse model.
    ModelCrs Swapped() const { return {output, input}; }
};

class PIECEWISE_KIT_API Model {
public:
    // The identity: one default piece and nothing else.
    Model();
    // Takes the class object over; throws Error for a null one or one without pieces.
    explicit Model(std::unique_ptr<PiecewiseXForm> taken);
    // A deep copy of the class object (its appended affine is not copied).
    explicit Model(const PiecewiseXForm& copied);
    Model(const Model& other);
    Model& operator=(const Model& other);
    Model(Model&& other) noexcept;
    Model& operator=(Model&& other) noexcept;
    ~Model();

    // Model files, with the CRS; the messages name the file. Store replaces an existing file
    // only once the whole new one is written.
    static Model Load(const std::string& path);
    void Store(const std::string& path) const;

    // Kept beside the pieces, stored with them and swapped by Invert. Set as given: the kit's
    // readers check a CRS when they take it from a file.
    const ModelCrs& Crs() const { return crs; }
    void SetCrs(ModelCrs named) { crs = std::move(named); }

    // x, y pairs mapped in place, forward or through the inverse (made once, when first needed).
    // The index that finds each point's piece is made on the first call each way and kept until
    // the model changes. Throws Error for an odd count or when the model fails on the points.
    void Map(std::span<double> xy) const;
    void MapInverse(std::span<double> xy) const;

    // In place; throws Error naming the first piece without an inverse (the model then stays
    // as it was).
    void Invert();
    Model Inverse() const;

    // Same pieces, each other's inverse, or neither.
    Comparison Compare(const Model& other) const;

    int32_t PieceCount() const;
    // Every piece, the default piece first.
    std::vector<Piece> Pieces() const;
    // The extent of the regions of pieces 1 onwards, on the source or destination side.
    Extent RegionExtent(bool destination) const;

    // The class object, for what the kit does not wrap: for reading, or to change (which drops
    // the index and the inverse). Owned by this model.
    const PiecewiseXForm& XForm() const { return *xform; }
    PiecewiseXForm& XForm();

private:
    // The indexes and the inverse, made on first use under their own lock.
    struct Prepared;

    std::unique_ptr<PiecewiseXForm> xform;
    std::unique_ptr<Prepared> prepared; // null only in a model moved from
    ModelCrs crs;
};

} // namespace piecewise::kit

#endif
