// Core library stand-in: the geometry nodes of a direct shape, and the builders that make them
// from the link model's geometry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/ElementKind.h"
#include "kelvane/LinkModel.h"
#include "kelvane/Math.h"

namespace kelvane {

class StrakeBmGNodes;

// One geometry node of a direct shape, built from the link model's geometry by StrakeBmGUtils.
class StrakeBmGNode {
public:
    enum class NodeKind : uint8_t { Extrusion, Blend, Revolution, PolyMesh };

    void SetMaterialId(const StrakeBmObjectHandle& material);
    // "extrusion", "blend", "revolution" or "polyMesh".
    const std::string& Kind() const;
    NodeKind Type() const { return type_; }
    int64_t MaterialId() const { return materialId_; }

    // What the node holds; a kind uses only its own fields.
    const std::vector<math::Point>& Profile() const { return profile_; }    // not meshes
    const std::vector<math::Point>& Profile2() const { return profile2_; }  // blends
    double Height() const { return height_; }                               // extrusions, blends
    const math::Point& AxisOrigin() const { return axisOrigin_; }           // revolutions
    const math::Point& AxisDirection() const { return axisDirection_; }
    double Angle() const { return angle_; }
    const std::vector<math::Point>& Vertices() const { return profile_; }  // meshes
    const link::MeshFaces& Faces() const { return *faces_; }               // meshes
    // The node as the database file holds it, made when the node joins a list: building the
    // node is the geometry workers' part, and a save then writes it as it is.
    const std::string& Form() const { return form_; }

private:
    friend struct NodeBuilder;
    friend class StrakeBmGNodes;
    explicit StrakeBmGNode(NodeKind type) : type_(type) {}
    NodeKind type_;
    int64_t materialId_ = 0;
    std::vector<math::Point> profile_;  // the profile, or a mesh's vertices
    std::vector<math::Point> profile2_;
    double height_ = 0, angle_ = 0;
    math::Point axisOrigin_, axisDirection_;
    std::shared_ptr<const link::MeshFaces> faces_;
    std::string form_;
};
using StrakeBmGPolyMesh = StrakeBmGNode;

class StrakeBmGNodes {
public:
    // The node is complete once added: its form in the file is made here.
    void Add(StrakeBmGNode node);
    size_t Count() const { return nodes_.size(); }
    auto begin() const { return nodes_.begin(); }
    auto end() const { return nodes_.end(); }

private:
    std::vector<StrakeBmGNode> nodes_;
};

// Geometry builders for direct shapes; safe to call from several threads.
namespace StrakeBmGUtils {
std::optional<StrakeBmGNode> CreateExtrusionGeometry(const link::RevitGeometry& g,
                                                     const StrakeBmObjectHandle* material);
std::optional<StrakeBmGNode> CreateBlendGeometry(const link::RevitGeometry& g, const StrakeBmObjectHandle* material);
std::optional<StrakeBmGNode> CreateRevolutionGeometry(const link::RevitGeometry& g,
                                                      const StrakeBmObjectHandle* material);
std::optional<StrakeBmGPolyMesh> CreatePolyMeshUseFacedTopology8(const link::RevitMesh& mesh);
}  // namespace StrakeBmGUtils

}  // namespace kelvane
