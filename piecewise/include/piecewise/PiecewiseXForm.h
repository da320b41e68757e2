// A piecewise coordinate transformation: an ordered list of pieces, each a transform with a
// source region and its destination region; piece 0 is the default piece, taking every point
// that no source region of pieces 1 onwards contains.
#ifndef PIECEWISE_PIECEWISEXFORM_H
#define PIECEWISE_PIECEWISEXFORM_H

#include <cstdint>

#include "hostkit/jerr.h"
#include "hostkit/jgda.h"
#include "hostkit/jmif.h"
#include "hostkit/jmos.h"
#include "hostkit/jmsc.h"
#include "hostkit/jxfr.h"

#if defined(PIECEWISE_BUILDING)
#define PIECEWISE_API __attribute__((visibility("default")))
#else
#define PIECEWISE_API
#endif

class PIECEWISE_API PiecewiseXForm {
public:
    // An empty model with the identity affine.
    PiecewiseXForm();
    // Deep copies of count pieces; the caller keeps its arrays and objects. A count below 1, or a
    // copy that fails, gives an empty model. destinationRegions[i] is read only where
    // sourceRegions[i] is non-null.
    PiecewiseXForm(int32_t count, jxfr_XForm** xforms, Jmos_Region** sourceRegions, Jmos_Region** destinationRegions);
    // A model read from a persisted "Piecewise_Model" object; a failed read is printed and
    // gives an empty model. The caller keeps object and design.
    PiecewiseXForm(unsigned char* object, JMIF_DESIGN* design);
    // Deep copies of other's pieces; the appended affine is not copied (identity).
    PiecewiseXForm(const PiecewiseXForm& other);
    ~PiecewiseXForm();

    // Deep copies of other's pieces and other's appended affine. Self-assignment changes nothing.
    PiecewiseXForm& operator=(const PiecewiseXForm& other);
    // A new heap copy made by the copy constructor, owned by the caller (delete), or null.
    PiecewiseXForm* Clone() const;

    // Sets the pixel-to-source affine used by TransformWindow: x = a0 col + a1 row + a2,
    // y = a3 col + a4 row + a5. coefficients holds six doubles.
    void SetupAppendedAffine(const double* coefficients);

    Jmsc_Boolean IsUsable() const;
    Jmsc_Boolean IsSameAs(const PiecewiseXForm& other) const;
    Jmsc_Boolean IsInverse(const PiecewiseXForm* other) const;
    // Inverts every piece in place: 0, or -1 when a piece's transform cannot be inverted.
    int32_t Invert();

    // Maps n points (x, y pairs) from input into output, or in place when output is null.
    // *err is null on return unless the call failed; err may be null.
    void Transform(int32_t n, double* input, double* output, Jerr_ErrorReport** err) const;
    // Maps every pixel of the window through the appended affine and the model into points,
    // one x, y pair per pixel, row after row.
    void TransformWindow(Jgda_Window* window, double* points, Jerr_ErrorReport** err);

    // Writes the model as a new "Piecewise_Model" object and a copy of its design, both owned by
    // the caller: jmif_ObjectFree(outObject, *outDesign, ...), then jmif_DesignDestroy.
    void ConvertToMIFable(unsigned char** outObject, JMIF_DESIGN** outDesign, Jerr_ErrorReport** err) const;
    // Replaces the pieces by those of a persisted "Piecewise_Model" object. Its design must be a
    // live host design laid out as the writer's, nested designs included; one of another layout
    // is refused with a report naming the design, before the object is read, and leaves the
    // model empty.
    void ConvertFromMIFable(unsigned char* object, JMIF_DESIGN* design, Jerr_ErrorReport** err);

    // Read access for hosts; every pointer is borrowed from the model.
    int32_t PieceCount() const { return count; }
    const jxfr_XForm* PieceXForm(int32_t piece) const;
    const Jmos_Region* PieceSourceRegion(int32_t piece) const;
    const Jmos_Region* PieceDestinationRegion(int32_t piece) const;
    const double* AppendedAffine() const { return affine; }

private:
    // Lets the tests drive the private operations and read the arrays; no data, no other use.
    friend struct PiecewiseXFormTestAccess;

    void Cleanup();
    void SetupXForm(int32_t count, jxfr_XForm** xforms, Jmos_Region** sourceRegions, Jmos_Region** destinationRegions);
    void InitializeAffine();

    int32_t count;                    // number of pieces; 0 exactly when the arrays are null
    jxfr_XForm** xforms;              // owned: count transforms, each owned
    Jmos_Region** sourceRegions;      // owned: count regions, each owned or null
    Jmos_Region** destinationRegions; // owned: null exactly where sourceRegions is null
    double affine[6];                 // a0 to a5, the appended affine
};

#endif
