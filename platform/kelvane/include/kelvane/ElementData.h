// Core library stand-in: what the elements of a database hold, and a database's whole content.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kelvane/ElementKind.h"
#include "kelvane/GeometryNodes.h"
#include "kelvane/LinkModel.h"
#include "kelvane/Math.h"

namespace kelvane {

// An element read from a file, whose data the database does not interpret: kept as the
// file gives it, without the spaces between tokens.
struct StoredData {
    std::string json;
    std::string name;  // its "name", when it has one: the names of levels and parameters are unique
};
// extrusion, blend, revolution, sweep, sweptBlend
struct SolidData {
    bool solid = true;
    link::RevitGeometryPtr geometry;
};
struct CurveData {
    link::RevitGeometryPtr geometry;
};
struct LineData {
    math::Point start, end;
};
struct GeomCombinationData {
    std::vector<int64_t> solids, voids;
};
// A direct shape of a link file's mesh.
struct MeshShapeData {
    int32_t category = 0;
    bool compatible = false;  // made for a link file of format version below 1028
    link::RevitGeometryPtr geometry;
};
// A direct shape of geometry nodes.
struct NodeShapeData {
    int32_t category = 0;
    StrakeBmGNodes nodes;
};
struct DatabaseContent;
struct FamilyData {
    std::string name;
    std::shared_ptr<const DatabaseContent> content;  // the loaded family file's whole document
};
struct FamilyInstanceData {
    int64_t family = 0;
    math::Point point;
    math::Matrix matrix;
};
struct ConnectorData {
    link::RevitConnector connector;
};
struct FamilyParameterData {
    std::string name, description;
    int32_t type = 0, group = 0;
    math::GUID guid;
};
struct ProjectParameterData {
    std::string name, description;
    int32_t type = 0, group = 0;
    std::vector<int32_t> categories;
    bool instance = true;
    std::optional<math::GUID> guid;
};
struct MaterialData {
    uint32_t color = 0;
};
struct LevelData {
    std::string name;
    double elevation = 0;
};

// What an element holds: the data of its kind, and the values set on it for parameters
// (AddParameter).
class ElementData {
public:
    using Body = std::variant<StoredData, SolidData, CurveData, LineData, GeomCombinationData, MeshShapeData,
                              NodeShapeData, FamilyData, FamilyInstanceData, ConnectorData, FamilyParameterData,
                              ProjectParameterData, MaterialData, LevelData>;
    // Parameter id and value, one entry per parameter.
    using ParameterValues = std::vector<std::pair<int64_t, std::string>>;

    ElementData() = default;
    explicit ElementData(Body body) : body_(std::move(body)) {}

    const Body& Get() const { return body_; }
    template <typename T>
    const T* As() const {
        return std::get_if<T>(&body_);
    }
    const ParameterValues& Parameters() const { return parameters_; }
    // Sets the value of a parameter, replacing an earlier one.
    void SetParameter(int64_t parameterId, const std::string& value);
    // What SetParameter changes, for a transaction to put back: the values, or the JSON of
    // data read from a file.
    struct ParameterState {
        ParameterValues parameters;
        std::optional<std::string> stored;
    };
    ParameterState SaveParameters() const;
    void RestoreParameters(ParameterState state);

private:
    Body body_;
    ParameterValues parameters_;
};

struct DatabaseElement {
    int64_t id = 0;
    std::string type;  // "extrusion", "connector", "familyParameter", ...
    ElementData data;  // what the element holds
    ElementKind kind = ElementKind::Other;
};

enum class DatabaseKind { Family, Project };

struct DatabaseContent {
    DatabaseKind kind = DatabaseKind::Family;
    int32_t category = -1;
    int64_t nextId = 1;
    std::deque<DatabaseElement> elements;  // in id order; they stay where they are as more come
};

}  // namespace kelvane
