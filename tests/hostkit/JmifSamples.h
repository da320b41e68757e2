// Designs and objects the self-describing object tests share: the six designs of a persisted
// model, made through the public entry points as a host makes them, and a filled model object.
#ifndef PWTEST_HOSTKIT_JMIFSAMPLES_H
#define PWTEST_HOSTKIT_JMIFSAMPLES_H

#include <cstdint>
#include <vector>

#include "hostkit/jmif.h"

namespace pwtest {

struct ModelDesigns {
    Jmif_Dictionary* dictionary = nullptr; // owned: released by Destroy
    JMIF_DESIGN* vertex = nullptr;         // the rest belong to the dictionary
    JMIF_DESIGN* polygon = nullptr;
    JMIF_DESIGN* string = nullptr;
    JMIF_DESIGN* mifObject = nullptr;
    JMIF_DESIGN* xform = nullptr;
    JMIF_DESIGN* model = nullptr;

    // Makes the dictionary and the six designs in order; false (with *err) at the first failure.
    bool Make(Jerr_ErrorReport** err);
    void Destroy();
};

// Fills a zero-filled Piecewise_Model object: `pieces` entries in each list, each transform
// with two titles and one embedded object, each polygon with `vertices` vertices whose
// coordinates come from `values` in turn (repeated as needed). Every array is a jmsc_HeapCalloc
// block, as a host makes them.
void FillModel(unsigned char* model, int32_t pieces, int32_t vertices, const std::vector<double>& values);

// Bit patterns of doubles that must survive every copy and store: a NaN with a payload, both
// zeros, infinities, a subnormal.
std::vector<double> AwkwardDoubles();

// True when the two objects of the design hold the same data: doubles bit for bit, texts and
// contents by value, lists element by element (pointers themselves are not compared).
bool SameData(const unsigned char* a, const unsigned char* b, const JMIF_DESIGN* design);

} // namespace pwtest

#endif
