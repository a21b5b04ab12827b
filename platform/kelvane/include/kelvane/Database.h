// Core library stand-in: family and project databases, their elements and transactions.
// A database is an ordered set of elements in memory; every change happens inside a
// transaction that is committed or rolled back as a whole. Opening and saving go through a
// DatabaseStore, so that the on-disk form can change without touching the callers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kelvane/LinkModel.h"
#include "kelvane/Math.h"

namespace kelvane {

struct DatabaseElement {
    int64_t id = 0;
    std::string type;     // "extrusion", "connector", "familyParameter", ...
    nlohmann::json data;  // what the element holds, as the store writes it
};

enum class DatabaseKind { Family, Project };

struct DatabaseContent {
    DatabaseKind kind = DatabaseKind::Family;
    int32_t category = -1;
    int64_t nextId = 1;
    std::vector<DatabaseElement> elements;
};

// Reads and writes database content; LoadFile and SaveFile call nothing else.
class DatabaseStore {
public:
    virtual ~DatabaseStore() = default;
    // False when the file cannot be read or is not a database of the expected kind.
    virtual bool Load(const std::string& path, DatabaseKind kind, DatabaseContent& out,
                      std::string& error) = 0;
    // False when the file cannot be written; an existing file is then left as it was.
    virtual bool Save(const std::string& path, const DatabaseContent& content,
                      std::string& error) = 0;
};

// The JSON form described in FORMAT.md.
std::shared_ptr<DatabaseStore> MakeJsonDatabaseStore();

class StrakeBmTransaction;
class StrakeBmDatabase;

// A reference to an object of a database, valid while the database lives.
struct StrakeBmObjectHandle {
    int64_t id = 0;
    std::string type;
};

// One geometry node of a direct shape, built from the link model's geometry.
class StrakeBmGNode {
public:
    StrakeBmGNode(std::string kind, nlohmann::json data) : kind_(std::move(kind)), data_(std::move(data)) {}
    void SetMaterialId(const StrakeBmObjectHandle& material) { materialId_ = material.id; }
    const std::string& Kind() const { return kind_; }
    int64_t MaterialId() const { return materialId_; }
    nlohmann::json ToJson() const;

private:
    std::string kind_;
    nlohmann::json data_;
    int64_t materialId_ = 0;
};
using StrakeBmGPolyMesh = StrakeBmGNode;

class StrakeBmGNodes {
public:
    void Add(StrakeBmGNode node) { nodes_.push_back(std::move(node)); }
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
    bool SaveFile(const std::string& path);
    const std::string& LastError() const { return lastError_; }

    // Loads a family file into a `family` element named after the file (without extension),
    // or named `name`.
    bool LoadFamily(const std::string& path, int64_t& familyId);
    bool LoadFamily(const std::string& path, const std::string& name, int64_t& familyId);
    bool CreateFamilyInstance(int64_t familyId, const math::Point& point,
                              const math::Matrix& matrix, int64_t& id);
    bool CreateDirectShapeElement(const link::RevitGeometry& mesh, int32_t category, int64_t& id);
    // The same for link files of format versions below 1028.
    bool CreateDirectShapeElementForCompatiblePivraLinkFile(const link::RevitGeometry& mesh,
                                                           int32_t category, int64_t& id);
    // A direct shape made of geometry nodes; an empty list makes a shape without geometry.
    bool CreateDirectShapeElement(const StrakeBmGNodes& nodes, int32_t category, int64_t& id);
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
    // Appends an element inside the open transaction; false without one, or when the ids
    // have run out.
    bool Add(std::string type, nlohmann::json data, int64_t& id);
    bool DirectShape(const link::RevitGeometry& mesh, int32_t category, bool compatible,
                     int64_t& id);
    DatabaseElement* Find(int64_t id);
    const DatabaseElement* Find(int64_t id) const;

    DatabaseContent content_;
    std::string lastError_;

private:
    friend class StrakeBmTransaction;
    friend class StrakeBmElement;
    // What a roll-back needs: changes only append elements or change existing ones.
    struct Journal {
        size_t count = 0;
        int64_t nextId = 1;
        std::vector<DatabaseElement> changed;  // the old state of changed elements
    };
    // Records the old state of an element before a change inside a transaction.
    bool Change(DatabaseElement& element);
    std::optional<Journal> journal_;
    mutable std::mutex mutex_;  // guards content_ against readers on other threads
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
