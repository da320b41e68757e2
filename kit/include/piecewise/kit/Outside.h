// What a triangle model does with a point outside its triangles.
#ifndef PIECEWISE_KIT_OUTSIDE_H
#define PIECEWISE_KIT_OUTSIDE_H

#include <map>
#include <string>

namespace piecewise::kit {

enum class OutsideKind {
    Default,         // piece 0 takes every point outside the triangles (a seam at the hull)
    None,            // piece 0 gives NaN: a point outside has no image
    NearestSide,     // the affine of the triangle of the nearest hull edge, at any distance
    NearestCentroid, // pieces beyond the hull by the nearest triangle centroid, with that triangle's affine
    Skirt,           // pieces from the hull out to the margin, each fixed by its corners' images (the hull's
                     // through the triangles, the outer ring's through piece 0): no seam at the hull or beyond
};

// Names for the command line and for what the tool prints.
inline std::map<std::string, OutsideKind> OutsideKindNames()
{
    return {{"default", OutsideKind::Default},
            {"skirt", OutsideKind::Skirt},
            {"none", OutsideKind::None},
            {"nearest-side", OutsideKind::NearestSide},
            {"nearest-centroid", OutsideKind::NearestCentroid}};
}

inline const char* OutsideKindName(OutsideKind kind)
{
    switch (kind) {
    case OutsideKind::Default:
        return "default";
    case OutsideKind::Skirt:
        return "skirt";
    case OutsideKind::None:
        return "none";
    case OutsideKind::NearestSide:
        return "nearest-side";
    case OutsideKind::NearestCentroid:
        return "nearest-centroid";
    }
    return "?";
}

} // namespace piecewise::kit

#endif
