// Core library stand-in: the kinds of element a database holds, and the handle that names one.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvane {

// The kinds of element that FORMAT.md lists; a file may hold others, which are kept as read.
enum class ElementKind : uint8_t {
    Other,
    ReferencePlane,
    Extrusion,
    Blend,
    Revolution,
    Sweep,
    SweptBlend,
    Curve,
    Line,
    GeomCombination,
    DirectShape,
    Family,
    FamilyInstance,
    Connector,
    FamilyParameter,
    ProjectParameter,
    Material,
    Level,
};

// The element type of a kind as the files name it ("directShape", ...); "" for Other.
const char* ElementKindName(ElementKind kind);
ElementKind ElementKindOf(std::string_view type);

// A reference to an object of a database, valid while the database lives.
struct StrakeBmObjectHandle {
    int64_t id = 0;
    ElementKind kind = ElementKind::Other;
};

}  // namespace kelvane
