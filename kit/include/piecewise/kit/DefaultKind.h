// The kind of transform fitted for piece 0, the default piece outside every triangle.
#ifndef PIECEWISE_KIT_DEFAULTKIND_H
#define PIECEWISE_KIT_DEFAULTKIND_H

#include <map>
#include <string>

namespace piecewise::kit {

// None gives no value (NaN): for models whose outside is left without an image. Helmert is a
// similarity (a turn, one scale, a shift: two points fix it), Projective a homography (four).
enum class DefaultKind { Identity, Affine, Poly2, Poly3, None, Helmert, Projective };

// Names for the command line and for what the tool prints.
inline std::map<std::string, DefaultKind> DefaultKindNames(bool withIdentity, bool withPoly3)
{
    std::map<std::string, DefaultKind> names{{"affine", DefaultKind::Affine}, {"poly2", DefaultKind::Poly2}};
    if (withIdentity) {
        names.emplace("identity", DefaultKind::Identity);
    }
    if (withPoly3) { // the fits' kinds: the least squares ones a triangulation file has no use for
        names.emplace("poly3", DefaultKind::Poly3);
        names.emplace("helmert", DefaultKind::Helmert);
        names.emplace("projective", DefaultKind::Projective);
    }
    return names;
}

inline const char* DefaultKindName(DefaultKind kind)
{
    switch (kind) {
    case DefaultKind::Identity:
        return "identity";
    case DefaultKind::Affine:
        return "affine";
    case DefaultKind::Poly2:
        return "poly2";
    case DefaultKind::Poly3:
        return "poly3";
    case DefaultKind::None:
        return "none";
    case DefaultKind::Helmert:
        return "helmert";
    case DefaultKind::Projective:
        return "projective";
    }
    return "?";
}

} // namespace piecewise::kit

#endif
