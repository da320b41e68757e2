// What a triangle model does with a point outside its triangles.
#ifndef PIECEWISE_KIT_OUTSIDE_H
#define PIECEWISE_KIT_OUTSIDE_H

#include <map>
#include <string>

namespace piecewise::kit {

enum class OutsideKind {
    Default,         // piece 0 takes every point outside the triangles
    None,            // piece 0 gives NaN: a point outside has no image
    NearestSide,     // pieces beyond each hull edge, with the affine of the triangle on that edge
    NearestCentroid, // pieces beyond the hull by the nearest triangle centroid, with that triangle's affine
};

// Names for the command line and for what the tool prints.
inline std::map<std::string, OutsideKind> OutsideKindNames()
{
    return {{"default", OutsideKind::Default},
            {"none", OutsideKind::None},
            {"nearest-side", OutsideKind::NearestSide},
            {"nearest-centroid", OutsideKind::NearestCentroid}};
}

inline const char* OutsideKindName(OutsideKind kind)
{
    switch (kind) {
    case OutsideKind::Default:
        return "default";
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
