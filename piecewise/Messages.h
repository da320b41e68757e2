// Internal: the operation names and the fixed messages of every failure, in one place.
#ifndef PIECEWISE_MESSAGES_H
#define PIECEWISE_MESSAGES_H

#include "hostkit/jtxt.h"

namespace piecewise::names {
// The u prefix makes these char16_t literals, so the initialisers compile only while Jtxt_Char is
// char16_t. constexpr makes the pointer itself const too, and inline lets every source file that
// includes the header share one variable.
inline constexpr const Jtxt_Char* kSetupXForm = u"PiecewiseXForm::SetupXForm";
inline constexpr const Jtxt_Char* kInvert = u"PiecewiseXForm::Invert";
inline constexpr const Jtxt_Char* kTransform = u"PiecewiseXForm::Transform";
inline constexpr const Jtxt_Char* kTransformWindow = u"PiecewiseXForm::TransformWindow";
inline constexpr const Jtxt_Char* kConvertToMIFable = u"PiecewiseXForm::ConvertToMIFable";
inline constexpr const Jtxt_Char* kConvertFromMIFable = u"PiecewiseXForm::ConvertFromMIFable";
} // namespace piecewise::names

namespace piecewise::messages {
// String literals live as long as the program, so a holder may keep the pointer without copying
// the text, but must neither write through it nor free it.
inline constexpr const Jtxt_Char* kNoMemory = u"No memory";
inline constexpr const Jtxt_Char* kRegionCopyFailed = u"jmos_RegionCopy failed";
inline constexpr const Jtxt_Char* kXFormCopyFailed = u"jxfr_XFormCopy failed";
inline constexpr const Jtxt_Char* kXFormInvertFailed = u"jxfr_XFormInvert failed";
// The closing full stop is part of the text, so an exact comparison has to include it.
inline constexpr const Jtxt_Char* kTransformFailed = u"jxfr_Transform failed.";
inline constexpr const Jtxt_Char* kEmptyModel = u"Empty geometric model";
inline constexpr const Jtxt_Char* kWindowTooLarge = u"Window has more pixels than a batch can hold";
inline constexpr const Jtxt_Char* kCoordBlockCreateFailed = u"jfga_CoordBlockCreate failed";
inline constexpr const Jtxt_Char* kSingleCoordBlockToRegionFailed = u"jmos_SingleCoordBlockToRegion failed";
// Names the class's own operation, not a host function as kTransformFailed does. The name is
// spelled out again here, so a change to names::kTransform does not reach it.
inline constexpr const Jtxt_Char* kPerPointTransformFailed = u"PiecewiseXForm::Transform failed";
inline constexpr const Jtxt_Char* kArgs = u"Args";
// Differs from kArgs only by the exclamation mark, and kArgs is a prefix of it: only a comparison
// of the whole text tells the two apart.
inline constexpr const Jtxt_Char* kArgsReader = u"Args!";
inline constexpr const Jtxt_Char* kDictionaryCreateFailed = u"jmif_DictionaryCreate failed";
inline constexpr const Jtxt_Char* kDesignCreateFailed = u"jmif_DesignCreate failed";
inline constexpr const Jtxt_Char* kObjectAllocateFailed = u"jmif_ObjectAllocate failed";
inline constexpr const Jtxt_Char* kXFormToMIFableFailed = u"jxfr_XFormConvertToMIFable failed";
inline constexpr const Jtxt_Char* kCopyContentsFailed = u"jmif_MIFObjectCopyContents failed";
inline constexpr const Jtxt_Char* kObjectFreeFailed = u"jmif_ObjectFree failed";
inline constexpr const Jtxt_Char* kPolygonToBlockFailed = u"jmos_PolygonToCoordinateBlock failed";
inline constexpr const Jtxt_Char* kCoordBlockDeleteFailed = u"jfga_CoordBlockDelete failed";
inline constexpr const Jtxt_Char* kDesignCopyFailed = u"jmif_DesignCopy failed";
inline constexpr const Jtxt_Char* kObjectCopyFailed = u"jmif_ObjectCopy failed";
// The one text here with a placeholder. It has to go through a formatter with one string argument:
// "Foo" gives "Can't create an Jxfr_XForm from a Foo object".
inline constexpr const Jtxt_Char* kWrongDesign = u"Can't create an Jxfr_XForm from a %s object";
inline constexpr const Jtxt_Char* kCountMismatch = u"Count mismatch";
inline constexpr const Jtxt_Char* kXFormFromMIFableFailed = u"jxfr_XFormConvertFromMIFable failed";
inline constexpr const Jtxt_Char* kRegionFromVerticesFailed = u"jmos_RegionFromVertices failed";
inline constexpr const Jtxt_Char* kDestinationMissing = u"Piece has a source region without a destination region";
// The layout texts from here on name the place as well as the design where one design serves
// twice: Jmif_String occurs in titleList and in a step's type, Jpolygon in both region lists.
inline constexpr const Jtxt_Char* kModelLayout = u"Piecewise_Model design has another layout";
inline constexpr const Jtxt_Char* kXFormLayout = u"Jxfr_XForm design of the xforms list has another layout";
inline constexpr const Jtxt_Char* kTitleLayout = u"Jmif_String design of the titleList has another layout";
inline constexpr const Jtxt_Char* kStepLayout = u"Jmif_MIFObject design of the xFormList has another layout";
inline constexpr const Jtxt_Char* kStepTypeLayout = u"Jmif_String design of a step's type has another layout";
inline constexpr const Jtxt_Char* kSourceLayout = u"Jpolygon design of the sourceRegions list has another layout";
inline constexpr const Jtxt_Char* kDestinationLayout =
    u"Jpolygon design of the destinationRegions list has another layout";
// The text says "a vertexList", so it does not tell whether the list belongs to a source or a
// destination polygon.
inline constexpr const Jtxt_Char* kVertexLayout = u"Jvertex design of a vertexList has another layout";
} // namespace piecewise::messages

#endif
