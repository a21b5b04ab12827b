#include "kelvane/ElementKind.h"

#include <utility>

namespace kelvane {

namespace {

constexpr std::pair<ElementKind, const char*> kKindNames[] = {
    {ElementKind::ReferencePlane, "referencePlane"},
    {ElementKind::Extrusion, "extrusion"},
    {ElementKind::Blend, "blend"},
    {ElementKind::Revolution, "revolution"},
    {ElementKind::Sweep, "sweep"},
    {ElementKind::SweptBlend, "sweptBlend"},
    {ElementKind::Curve, "curve"},
    {ElementKind::Line, "line"},
    {ElementKind::GeomCombination, "geomCombination"},
    {ElementKind::DirectShape, "directShape"},
    {ElementKind::Family, "family"},
    {ElementKind::FamilyInstance, "familyInstance"},
    {ElementKind::Connector, "connector"},
    {ElementKind::FamilyParameter, "familyParameter"},
    {ElementKind::ProjectParameter, "projectParameter"},
    {ElementKind::Material, "material"},
    {ElementKind::Level, "level"},
};

}  // namespace

const char* ElementKindName(ElementKind kind) {
    for (const auto& [k, name] : kKindNames)
        if (k == kind) return name;
    return "";
}

ElementKind ElementKindOf(std::string_view type) {
    for (const auto& [k, name] : kKindNames)
        if (type == name) return k;
    return ElementKind::Other;
}

}  // namespace kelvane
