#include "kelvane/GeometryNodes.h"

#include <cmath>
#include <utility>

#include "DatabaseJson.h"
#include "GeometryChecks.h"

namespace kelvane {

using namespace geomcheck;

void StrakeBmGNode::SetMaterialId(const StrakeBmObjectHandle& material) { materialId_ = material.id; }

void StrakeBmGNodes::Add(StrakeBmGNode node) {
    node.form_ = dbjson::NodeForm(node);
    nodes_.push_back(std::move(node));
}

const std::string& StrakeBmGNode::Kind() const {
    static const std::string names[] = {"extrusion", "blend", "revolution", "polyMesh"};
    return names[static_cast<size_t>(type_)];
}

// Nodes are built whole here, in the form the database keeps, so that a shape takes them over
// as they are.
struct NodeBuilder {
    static StrakeBmGNode Make(StrakeBmGNode::NodeKind kind, const link::RevitGeometry& g,
                              const StrakeBmObjectHandle* material) {
        StrakeBmGNode n(kind);
        n.profile_ = g.Profile;
        if (kind == StrakeBmGNode::NodeKind::Blend) n.profile2_ = g.Profile2;
        n.height_ = g.Height;
        n.angle_ = g.Angle;
        n.axisOrigin_ = g.AxisOrigin;
        n.axisDirection_ = g.AxisDirection;
        if (material) n.SetMaterialId(*material);
        return n;
    }
    static StrakeBmGNode Mesh(const link::RevitMesh& m) {
        StrakeBmGNode n(StrakeBmGNode::NodeKind::PolyMesh);
        n.profile_ = m.Vertices;
        n.faces_ = m.Faces;
        return n;
    }
};

namespace StrakeBmGUtils {

std::optional<StrakeBmGNode> CreateExtrusionGeometry(const link::RevitGeometry& g,
                                                     const StrakeBmObjectHandle* material) {
    if (g.Kind != link::GeometryKind::Extrusion || !Profile(g.Profile) || g.Height == 0 || !std::isfinite(g.Height))
        return std::nullopt;
    return NodeBuilder::Make(StrakeBmGNode::NodeKind::Extrusion, g, material);
}

std::optional<StrakeBmGNode> CreateBlendGeometry(const link::RevitGeometry& g, const StrakeBmObjectHandle* material) {
    if (g.Kind != link::GeometryKind::Blend || !Profile(g.Profile) || !Profile(g.Profile2) || g.Height == 0 ||
        !std::isfinite(g.Height))
        return std::nullopt;
    return NodeBuilder::Make(StrakeBmGNode::NodeKind::Blend, g, material);
}

std::optional<StrakeBmGNode> CreateRevolutionGeometry(const link::RevitGeometry& g,
                                                      const StrakeBmObjectHandle* material) {
    if (g.Kind != link::GeometryKind::Revolution || !Profile(g.Profile) || IsZero(g.AxisDirection) ||
        !Finite(g.AxisDirection) || !Finite(g.AxisOrigin) || g.Angle == 0 || !std::isfinite(g.Angle))
        return std::nullopt;
    return NodeBuilder::Make(StrakeBmGNode::NodeKind::Revolution, g, material);
}

std::optional<StrakeBmGPolyMesh> CreatePolyMeshUseFacedTopology8(const link::RevitMesh& m) {
    if (!ValidMesh(m)) return std::nullopt;
    return NodeBuilder::Mesh(m);
}

}  // namespace StrakeBmGUtils

}  // namespace kelvane
