// Core library stand-in: family and project databases, their elements and transactions.
// A database is an ordered set of elements in memory; every change happens inside a
// transaction that is committed or rolled back as a whole. Opening and saving go through a
// DatabaseStore, so that the on-disk form can change without touching the callers.
#pragma once

#include <cstdint>
#include <memory>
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

class StrakeBmDatabase {
public:
    virtual ~StrakeBmDatabase() = default;
    StrakeBmDatabase(const StrakeBmDatabase&) = delete;
    StrakeBmDatabase& operator=(const StrakeBmDatabase&) = delete;

    bool LoadFile(const std::string& path);
    bool SaveFile(const std::string& path);
    const std::string& LastError() const { return lastError_; }

    bool LoadFamily(const std::string& path, int64_t& familyId);
    bool CreateFamilyInstance(int64_t familyId, const math::Point& point,
                              const math::Matrix& matrix, int64_t& id);
    bool CreateDirectShapeElement(const link::RevitGeometry& mesh, int32_t category, int64_t& id);
    // The same for link files of format versions below 1028.
    bool CreateDirectShapeElementForCompatiblePivraLinkFile(const link::RevitGeometry& mesh,
                                                           int32_t category, int64_t& id);
    bool CreateMatrialElement(uint32_t color, int64_t& id);
    bool CreateLevel(const std::string& name, double elevation, int64_t& id);
    // The element of that id, or none.
    const DatabaseElement* GetElement(int64_t id) const;

    const DatabaseContent& Content() const { return content_; }
    bool InTransaction() const { return snapshot_.has_value(); }

protected:
    explicit StrakeBmDatabase(DatabaseKind kind) { content_.kind = kind; }
    // Appends an element inside the open transaction; false without one.
    bool Add(std::string type, nlohmann::json data, int64_t& id);
    bool DirectShape(const link::RevitGeometry& mesh, int32_t category, bool compatible,
                     int64_t& id);

    DatabaseContent content_;
    std::string lastError_;

private:
    friend class StrakeBmTransaction;
    std::optional<DatabaseContent> snapshot_;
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
