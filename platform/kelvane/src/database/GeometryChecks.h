// The checks of the link model's geometry that the database's creating calls and the geometry
// node builders share, so that both refuse the same geometry.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kelvane/LinkModel.h"
#include "kelvane/Math.h"

namespace kelvane::geomcheck {

inline bool Finite(const math::Point& p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }
inline bool AllFinite(const std::vector<math::Point>& pts) {
    for (const auto& p : pts)
        if (!Finite(p)) return false;
    return true;
}
inline bool IsZero(const math::Point& p) { return p.X == 0 && p.Y == 0 && p.Z == 0; }
inline bool Profile(const std::vector<math::Point>& pts) { return pts.size() >= 3 && AllFinite(pts); }

// Three vertices or more, one face or more, each of three indices or more among the vertices.
inline bool ValidMesh(const link::RevitMesh& m) {
    if (m.Vertices.size() < 3 || m.FaceCount() == 0 || !AllFinite(m.Vertices)) return false;
    const auto& f = *m.Faces;
    return f.FewestPerFace >= 3 && f.Smallest >= 0 && static_cast<size_t>(f.Largest) < m.Vertices.size();
}

inline bool ValidMesh(const link::RevitGeometry& g) {
    if (g.Kind != link::GeometryKind::PolygonMesh || g.Meshes.empty()) return false;
    return std::all_of(g.Meshes.begin(), g.Meshes.end(), [](const auto& m) { return ValidMesh(m); });
}

}  // namespace kelvane::geomcheck
