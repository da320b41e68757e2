/* Transform service.
 *
 * A transform is an ordered list of steps, applied first to last, plus a list of titles.
 * Step kinds and their coefficients (x, y the input point; X, Y its image):
 *   affine      6 doubles c:  X = c0 x + c1 y + c2,  Y = c3 x + c4 y + c5
 *   projective  9 doubles h:  w = h6 x + h7 y + h8,  X = (h0 x + h1 y + h2) / w,  Y = (h3 x + h4 y + h5) / w
 *   polynomial  order 1 to 3, (order+1)(order+2)/2 doubles per axis, terms ordered by total degree d
 *               from 0 to order and within it x^(d-j) y^j for j from 0 to d:
 *               1, x, y, x^2, xy, y^2, x^3, x^2 y, x y^2, y^3.
 *               A forward set (X and Y) and an optional inverse set (the fit the other way).
 * Every error argument follows jerr.h. */
#ifndef HOSTKIT_JXFR_H
#define HOSTKIT_JXFR_H

#include <stdint.h>

#include "hostkit/jerr.h"
#include "hostkit/jexport.h"
#include "hostkit/jgda.h"
#include "hostkit/jmif.h"
#include "hostkit/jmsc.h"
#include "hostkit/jtxt.h"

JHK_BEGIN_DECLS

typedef struct jxfr_XForm jxfr_XForm; /* opaque */

typedef enum Jxfr_StepKind { JXFR_STEP_AFFINE = 1, JXFR_STEP_PROJECTIVE = 2, JXFR_STEP_POLYNOMIAL = 3 } Jxfr_StepKind;

/* Constructors: a new one-step transform owned by the caller, released with jxfr_XFormFree.
 * Coefficients are copied. A null array or an order outside 1..3 leaves a report, returns null. */
JHK_API jxfr_XForm* jxfr_AffineCreate(const double coefficients[6], Jerr_ErrorReport** err);
JHK_API jxfr_XForm* jxfr_ProjectiveCreate(const double coefficients[9], Jerr_ErrorReport** err);
/* inverseX and inverseY are both null (no inverse set) or both given. */
JHK_API jxfr_XForm* jxfr_PolynomialCreate(int32_t order, const double* forwardX, const double* forwardY,
                                          const double* inverseX, const double* inverseY, Jerr_ErrorReport** err);
/* A transform whose steps are copies of the steps of the `count` given transforms, in order
 * (count >= 1, every element non-null); the titles are copied too, in order. */
JHK_API jxfr_XForm* jxfr_ChainCreate(int32_t count, const jxfr_XForm* const* xforms, Jerr_ErrorReport** err);
/* Appends a copy of `title` to the transform's titles. Returns 0, or -1 with a report. */
JHK_API int32_t jxfr_XFormAddTitle(jxfr_XForm* xform, const Jtxt_Char* title, Jerr_ErrorReport** err);

/* An independent copy owned by the caller. `into` must be null (reserved). */
JHK_API jxfr_XForm* jxfr_XFormCopy(const jxfr_XForm* xform, jxfr_XForm* into, Jerr_ErrorReport** err);

/* Releases *xform and sets it to null; null and a null *xform are accepted. A report it leaves
 * has nothing beneath it and may be released with jmsc_HeapFree. */
JHK_API void jxfr_XFormFree(jxfr_XForm** xform, Jerr_ErrorReport** err);

/* Makes `out` the inverse of `in`; only in place (out == in) is supported. Exact for affine and
 * projective steps; a polynomial step swaps its forward and inverse sets; the step order is
 * reversed. A singular step, a polynomial without an inverse set or out != in leaves a report,
 * returns -1 and leaves the transform as it was. Returns 0 on success. An affine or projective
 * step becomes its inverse matrix (adjugate over determinant, taken on the matrix scaled by a
 * power of two so that neither overflows nor underflows), so that inverting twice gives back the
 * coefficients whenever the arithmetic is exact. */
JHK_API int32_t jxfr_XFormInvert(const jxfr_XForm* in, jxfr_XForm* out, Jerr_ErrorReport** err);

/* 1 when both have the same step kinds in the same order with the same coefficients as IEEE
 * doubles (NaN matches nothing, +0.0 matches -0.0), the inverse sets included; titles are not
 * compared. The same pointer is the same transform. A null argument leaves a report, returns 0. */
JHK_API Jmsc_Boolean jxfr_XFormIsSame(const jxfr_XForm* a, const jxfr_XForm* b, Jerr_ErrorReport** err);

/* 1 when every coefficient is finite and every affine and projective step is invertible; 0 with a
 * report naming the first problem otherwise. */
JHK_API Jmsc_Boolean jxfr_XFormIsUsable(const jxfr_XForm* xform, Jerr_ErrorReport** err);

/* Maps every point of `in` into `out`; only in place (out == in) or two matrices of the same
 * point count are accepted. A point that a projective step sends to infinity becomes NaN.
 * Returns 0, or -1 with a report. */
JHK_API int32_t jxfr_Transform(const jxfr_XForm* xform, const Jgda_BaseData* in, Jgda_BaseData* out,
                               Jerr_ErrorReport** err);

/* Read access, for hosts that show or export a transform. Out-of-range arguments give 0/null. */
JHK_API int32_t jxfr_XFormStepCount(const jxfr_XForm* xform);
JHK_API Jxfr_StepKind jxfr_XFormStepKind(const jxfr_XForm* xform, int32_t step);
JHK_API int32_t jxfr_XFormStepOrder(const jxfr_XForm* xform, int32_t step); /* polynomials; 1 otherwise */
/* Coefficient array of a step, borrowed from the transform: `set` 0 is the forward set (affine:
 * 6, projective: 9, polynomial: X then Y), 1 the polynomial inverse set (null when absent).
 * *count receives the number of doubles. */
JHK_API const double* jxfr_XFormStepCoefficients(const jxfr_XForm* xform, int32_t step, int32_t set, int32_t* count);
/* A title is borrowed from the transform until its next jxfr_XFormAddTitle or its release. */
JHK_API int32_t jxfr_XFormTitleCount(const jxfr_XForm* xform);
JHK_API const Jtxt_Char* jxfr_XFormTitle(const jxfr_XForm* xform, int32_t index);

/* Persistence as a "Jxfr_XForm" object (titleList of Jmif_String, xFormList of Jmif_MIFObject,
 * one embedded object per step). *object and *design receive a new object and a design
 * independent of any dictionary, both owned by the caller: release them with
 * jmif_ObjectFree(object, design, err), then jmif_DesignDestroy(design). */
JHK_API void jxfr_XFormConvertToMIFable(const jxfr_XForm* xform, unsigned char** object, JMIF_DESIGN** design,
                                        Jerr_ErrorReport** err);
/* A new transform rebuilt from a "Jxfr_XForm" object (read in place through `design`, whose
 * name must be "Jxfr_XForm"). Every embedded object's type, dictionary text and contents size
 * is checked before anything is decoded; a bad object leaves a report and returns null. */
JHK_API jxfr_XForm* jxfr_XFormConvertFromMIFable(const unsigned char* object, const JMIF_DESIGN* design,
                                                 Jerr_ErrorReport** err);

JHK_END_DECLS

#endif
