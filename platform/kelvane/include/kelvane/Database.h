// Core library stand-in: family and project databases, their elements and transactions.
// A database is an ordered set of elements in memory, each holding plain data of its kind; every
// change happens inside a transaction that is committed or rolled back as a whole. Opening and
// saving go through a DatabaseStore, so that the on-disk form can change without touching the
// callers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "kelvane/LinkModel.h"
#include "kelvane/Math.h"
#include "kelvane/ObjectDirectory.h"
#include "kelvane/files/Fd.h"

namespace kelvane {

namespace files {
class PendingFile;
}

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

struct StrakeBmObjectHandle;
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
    const std::vector<math::Point>& Vertices() const { return profile_; }   // meshes
    const link::MeshFaces& Faces() const { return *faces_; }                 // meshes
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

// ---------------------------------------------------------------- element data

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
// (AddParameter). Reading it as JSON (contains, operator[], to_json) gives the element's data
// as the file form writes it; that is slow, and meant for tests and tools.
class ElementData {
public:
    using Body = std::variant<StoredData, SolidData, CurveData, LineData, GeomCombinationData, MeshShapeData,
                              NodeShapeData, FamilyData, FamilyInstanceData, ConnectorData,
                              FamilyParameterData, ProjectParameterData, MaterialData, LevelData>;
    // Parameter id and value, one entry per parameter.
    using ParameterValues = std::vector<std::pair<int64_t, std::string>>;

    ElementData() = default;
    explicit ElementData(Body body) : body_(std::move(body)) {}

    const Body& Get() const { return body_; }
    template <typename T>
    const T* As() const { return std::get_if<T>(&body_); }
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

    nlohmann::json ToJson() const;
    bool contains(std::string_view key) const;
    nlohmann::json operator[](std::string_view key) const;

private:
    Body body_;
    ParameterValues parameters_;
};
void to_json(nlohmann::json& j, const ElementData& data);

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

// Reads and writes database content; the databases' loads and saves call nothing else.
class DatabaseStore {
public:
    virtual ~DatabaseStore() = default;
    // Reads the open file (`name` says which, in an error); false when it cannot be read or is
    // not a database of the expected kind.
    virtual bool Load(files::Fd file, const std::string& name, DatabaseKind kind, DatabaseContent& out,
                      std::string& error) = 0;
    // Writes the content into the file and finishes it, for its writer to put in place; false
    // when it cannot be written.
    virtual bool Save(files::PendingFile& file, const DatabaseContent& content, std::string& error) = 0;
};

// The JSON form described in FORMAT.md.
std::shared_ptr<DatabaseStore> MakeJsonDatabaseStore();

class StrakeBmTransaction;
class StrakeBmDatabase;

// A reference to an object of a database, valid while the database lives.
struct StrakeBmObjectHandle {
    int64_t id = 0;
    ElementKind kind = ElementKind::Other;
};

// Geometry builders for direct shapes; safe to call from several threads.
namespace StrakeBmGUtils {
std::optional<StrakeBmGNode> CreateExtrusionGeometry(const link::RevitGeometry& g,
                                                     const StrakeBmObjectHandle* material);
std::optional<StrakeBmGNode> CreateBlendGeometry(const link::RevitGeometry& g,
                                                 const StrakeBmObjectHandle* material);
std::optional<StrakeBmGNode> CreateRevolutionGeometry(const link::RevitGeometry& g,
                                                      const StrakeBmObjectHandle* material);
std::optional<StrakeBmGPolyMesh> CreatePolyMeshUseFacedTopology8(const link::RevitMesh& mesh);
}  // namespace StrakeBmGUtils

// An element of a database opened for changes inside a transaction.
class StrakeBmElement {
public:
    StrakeBmElement(StrakeBmDatabase& db, int64_t id) : db_(db), id_(id) {}
    // Sets the value of a project parameter on the element; false outside a transaction or
    // for a handle that is no parameter.
    bool AddParameter(const StrakeBmObjectHandle& parameter, const std::string& value);
    int64_t Id() const { return id_; }

private:
    StrakeBmDatabase& db_;
    int64_t id_;
};

class StrakeBmDatabase {
public:
    virtual ~StrakeBmDatabase() = default;
    StrakeBmDatabase(const StrakeBmDatabase&) = delete;
    StrakeBmDatabase& operator=(const StrakeBmDatabase&) = delete;

    bool LoadFile(const std::string& path);
    // Written beside the file and renamed over it, so that a failed save never leaves half a
    // file behind and a link under the file's name is replaced.
    bool SaveFile(const std::string& path);
    // Into a file that its writer puts in place (an output of an output folder).
    bool SaveFile(files::PendingFile& file);
    // Why the last call that failed failed. Starting a transaction clears it, so that after a
    // change that returned false it says why that change was refused, or is empty when the
    // change called nothing that refused.
    const std::string& LastError() const { return lastError_; }

    // Loads a family file into a `family` element named after the file (without extension),
    // or named `name`.
    bool LoadFamily(const std::string& path, int64_t& familyId);
    bool LoadFamily(const std::string& path, const std::string& name, int64_t& familyId);
    // From a family file saved and not yet put in place.
    bool LoadFamily(const files::PendingFile& file, const std::string& name, int64_t& familyId);
    bool CreateFamilyInstance(int64_t familyId, const math::Point& point,
                              const math::Matrix& matrix, int64_t& id);
    bool CreateDirectShapeElement(const link::RevitGeometry& mesh, int32_t category, int64_t& id);
    // The same for link files of format versions below 1028.
    bool CreateDirectShapeElementForCompatiblePivraLinkFile(const link::RevitGeometry& mesh,
                                                           int32_t category, int64_t& id);
    // A direct shape made of geometry nodes; an empty list makes a shape without geometry.
    // Given the list to keep, the shape takes its nodes over instead of copying them.
    bool CreateDirectShapeElement(const StrakeBmGNodes& nodes, int32_t category, int64_t& id);
    bool CreateDirectShapeElement(StrakeBmGNodes&& nodes, int32_t category, int64_t& id);
    bool CreateMatrialElement(uint32_t color, int64_t& id);
    bool CreateLevel(const std::string& name, double elevation, int64_t& id);
    // The element of that id, or none.
    const DatabaseElement* GetElement(int64_t id) const;
    std::optional<StrakeBmElement> GetElementForChange(int64_t id);
    // A handle of the object of that id, or none; may be called from other threads while
    // the owning thread changes the database.
    std::optional<StrakeBmObjectHandle> GetObjectId(int64_t id) const;

    const DatabaseContent& Content() const { return content_; }
    bool InTransaction() const { return journal_.has_value(); }

protected:
    explicit StrakeBmDatabase(DatabaseKind kind) { content_.kind = kind; }
    // Appends an element inside the open transaction; false without one. Ids that have run
    // out are no fault of the element: that raises std::runtime_error.
    bool Add(ElementKind kind, ElementData::Body body, int64_t& id);
    // Sets LastError and returns false: a creating call that refuses what it was given.
    bool Refuse(std::string why);
    bool DirectShape(const link::RevitGeometry& mesh, int32_t category, bool compatible,
                     int64_t& id);
    bool LoadFamily(files::Fd file, const std::string& path, const std::string& name, int64_t& familyId);
    DatabaseElement* Find(int64_t id);
    const DatabaseElement* Find(int64_t id) const;
    // Whether an element of that kind already has the name (levels and parameters, whose
    // names are unique within a database).
    bool NameTaken(ElementKind kind, const std::string& name) const;

    DatabaseContent content_;
    std::string lastError_;

private:
    friend class StrakeBmTransaction;
    friend class StrakeBmElement;
    // What a roll-back needs: changes only append elements or set parameters of existing
    // ones, so that only the parameters of those are kept, not their geometry.
    struct Journal {
        size_t count = 0;
        int64_t nextId = 1;
        std::vector<std::pair<int64_t, ElementData::ParameterState>> changed;  // id, old state
    };
    // Records the old state of an element before a change inside a transaction.
    bool Change(DatabaseElement& element);
    // The names of the levels and parameters, by kind, with the id of the element that has it.
    using NameIndex = std::unordered_map<std::string, int64_t>;
    NameIndex* NamesOf(ElementKind kind);
    const NameIndex* NamesOf(ElementKind kind) const;
    void IndexName(const DatabaseElement& element);
    void UnindexName(const DatabaseElement& element);
    void RebuildNames();

    std::optional<Journal> journal_;
    NameIndex levelNames_, familyParameterNames_, projectParameterNames_;
    // What other threads read (GetObjectId); content_ itself is the owning thread's alone.
    ObjectDirectory<ElementKind> directory_;
};

class StrakeBmFamilyDatabase : public StrakeBmDatabase {
public:
    StrakeBmFamilyDatabase() : StrakeBmDatabase(DatabaseKind::Family) {}

    bool CreateExtrusionElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateBlendElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateRevolutionElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateSweepElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateSweptBlendElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateCurveElement(const link::RevitGeometry& g, int64_t& id);
    // One line element per segment; the new ids are appended to ids.
    bool CreatePolylineElements(const link::RevitGeometry& g, std::vector<int64_t>& ids);
    bool CreateLoopElements(const link::RevitGeometry& g, std::vector<int64_t>& ids);
    bool CreateFamilyGeomCombination(const std::vector<int64_t>& solids,
                                     const std::vector<int64_t>& voids, int64_t& id);
    bool CreateConnectorElement(const link::RevitConnector& connector, int64_t& id);
    bool CreateFamilyParameter(const std::string& name, const std::string& description,
                               int32_t type, int32_t group, const math::GUID& guid, int64_t& id);
};

class StrakeBmProjectDatabase : public StrakeBmDatabase {
public:
    StrakeBmProjectDatabase() : StrakeBmDatabase(DatabaseKind::Project) {}
    bool CreateProjectParameter(const std::string& name, const std::string& description,
                                int32_t type, int32_t group, const std::vector<int32_t>& categories,
                                bool instance, const std::optional<math::GUID>& guid, int64_t& id);
};

// One change to a database: Start, then Commit or RollBack. A transaction released while
// still open rolls back.
class StrakeBmTransaction {
public:
    explicit StrakeBmTransaction(StrakeBmDatabase& db) : db_(db) {}
    ~StrakeBmTransaction();
    StrakeBmTransaction(const StrakeBmTransaction&) = delete;
    StrakeBmTransaction& operator=(const StrakeBmTransaction&) = delete;

    bool Start();
    bool Commit();
    bool RollBack();

private:
    StrakeBmDatabase& db_;
    bool started_ = false;
};

}  // namespace kelvane
